#!/usr/bin/env bash
# The game opens a real window under Xvfb, draws, and the X display shows it.
set -euo pipefail
BIN="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
export SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1280x720x24" bash -c "
  '$BIN' --data-dir '$WORK/data' --quit-after 4000 2>'$WORK/stderr' &
  pid=\$!
  sleep 2.5
  xwd -root -silent > '$WORK/screen.xwd'
  wait \$pid
"
convert "$WORK/screen.xwd" "$WORK/screen.png"
colours=$(convert "$WORK/screen.png" -format %k info:)
# A blank or single-colour screen has a handful of colours; the scene has thousands.
if [ "$colours" -lt 500 ]; then
  echo "window looks blank: $colours colours (see $WORK/screen.png)"
  cat "$WORK/stderr"
  exit 1
fi
# The sky is at the top, the meadow at the bottom.
top=$(convert "$WORK/screen.png" -crop 1x1+640+300 -format '%[fx:int(255*b)]' info:)
bottom=$(convert "$WORK/screen.png" -crop 1x1+100+700 -format '%[fx:int(255*g)]' info:)
[ "$top" -gt 200 ] || { echo "no sky at the top (blue $top)"; exit 1; }
[ "$bottom" -gt 120 ] || { echo "no meadow at the bottom (green $bottom)"; exit 1; }
echo "window ok: $colours colours"
