#!/usr/bin/env bash
# Memory errors that the sanitizers cannot see, because they happen inside
# the libraries (SDL frees and reads its renderers' textures): a short
# headless run that draws at two stage sizes and through two games, and the
# gallery, each under valgrind's memcheck, must report no error.
set -euo pipefail
BIN="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
memcheck() { valgrind -q --error-exitcode=97 --leak-check=no "$@"; }
cat > "$WORK/script.txt" <<SCRIPT
wait 9500
screenshot $WORK/home.png
tap home_screen.centered_buttons.btn_catcher
wait 7000
screenshot $WORK/catcher.png
key back
wait 1500
resize 800 480
screenshot $WORK/home-800.png
tap home_screen.centered_buttons.btn_jumper
wait 9000
screenshot $WORK/jumper-800.png
resize 1280 720
screenshot $WORK/jumper.png
SCRIPT
status=0
memcheck "$BIN" --headless --script "$WORK/script.txt" --data-dir "$WORK/data" --clock 2026-12-23T12:00:00 \
  2>"$WORK/headless.log" || { echo "memcheck: headless run (exit $?)"; cat "$WORK/headless.log"; status=1; }
memcheck "$BIN" --gallery "$WORK/gallery" >/dev/null 2>"$WORK/gallery.log" ||
  { echo "memcheck: gallery (exit $?)"; cat "$WORK/gallery.log"; status=1; }
exit $status
