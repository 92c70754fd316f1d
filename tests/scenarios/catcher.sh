#!/usr/bin/env bash
# The catcher game played through the interactive driver by a small player
# that reads the dump: at 1280x720, 800x480 and 2400x1080 it keeps the bowl under the
# lowest right ingredient and away from wrong ones, and wins before the
# minute is out (+0.15, shown by the home ring); a second game in which it
# only keeps the bowl clear of everything ends by time-out and adds 0.02.
set -euo pipefail
BIN="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
PYTHONPATH="$(dirname "$0")" python3 "$(dirname "$0")/catcher_player.py" "$BIN" "$WORK"
