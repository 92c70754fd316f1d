#!/usr/bin/env bash
# The game opens a real window under Xvfb, full screen, draws, and the X
# display shows it; F11 and --window give a window.
set -euo pipefail
BIN="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
# The real mixer, writing what it plays to a file instead of a sound card.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw"
# Real time runs slower for the game on a loaded machine (a sanitizer build,
# a busy CI runner), so the picture is checked as it comes, not at a fixed second.
# With no options the game takes the whole 1920x1080 screen; F11 switches to a
# 1280x720 window and back; --window --size opens a window of that size.
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "
  geometry() { xwininfo -id \$1 | sed -n 's/^ *-geometry //p'; }
  # Waits for the window to take a geometry.
  expect() {
    for i in \$(seq 100); do [ \"\$(geometry \$1)\" = \"\$2\" ] && return 0; sleep 0.1; done
    echo \"window is \$(geometry \$1), not \$2\"; return 1
  }
  '$BIN' --data-dir '$WORK/data' --clock 2026-12-23T12:00:00 --quit-after 60000 2>'$WORK/stderr' &
  pid=\$!
  start=\$(date +%s)
  while kill -0 \$pid 2>/dev/null; do
    sleep 0.5
    now=\$(( \$(date +%s) - start ))
    [ \$now -ge 11 ] || continue
    xwd -root -silent > '$WORK/screen.xwd'
    convert '$WORK/screen.xwd' '$WORK/screen.png'
    b=\$(convert '$WORK/screen.png' -crop 1x1+900+30 -format '%[fx:int(255*b)]' info:)
    r=\$(convert '$WORK/screen.png' -crop 1x1+900+30 -format '%[fx:int(255*r)]' info:)
    if [ \$b -gt 200 ] && [ \$r -lt 200 ]; then sleep 1; xwd -root -silent > '$WORK/screen.xwd'; break; fi
    [ \$now -lt 45 ] || break
  done
  status=0
  id=\$(xdotool search --name '^Pimko\$' | head -1)
  xprop -id \$id _NET_WM_ICON | head -c 200 > '$WORK/icon.txt'
  expect \$id 1920x1080+0+0 || status=1
  xdotool windowfocus --sync \$id key F11
  expect \$id 1280x720+320+180 || status=1
  xdotool key F11
  expect \$id 1920x1080+0+0 || status=1
  # The back key on the home screen ends the game.
  xdotool key Escape
  wait \$pid || true
  SDL_DISKAUDIOFILE='$WORK/audio-window.raw' '$BIN' --window --size 800x480 --data-dir '$WORK/data' \\
    --quit-after 30000 2>'$WORK/stderr-window' &
  pid=\$!
  for i in \$(seq 100); do id=\$(xdotool search --name '^Pimko\$' | head -1) && break; sleep 0.1; done
  expect \$id 800x480+560+300 || status=1
  # A closed terminal ends the game as closing its window does, not by a kill.
  for i in \$(seq 100); do grep -q 'first frame drawn' '$WORK/stderr-window' && break; sleep 0.1; done
  kill -HUP \$pid
  hup=0; wait \$pid || hup=\$?
  [ \$hup -eq 0 ] || { echo \"SIGHUP: exit status \$hup\"; status=1; }
  exit \$status
" > "$WORK/xvfb.log" 2>&1 || { cat "$WORK/xvfb.log" "$WORK/stderr"; exit 1; }
grep -q "Icon (128 x 128)" "$WORK/icon.txt" || { echo "no window icon"; cat "$WORK/icon.txt"; exit 1; }
convert "$WORK/screen.xwd" "$WORK/screen.png"
colours=$(convert "$WORK/screen.png" -format %k info:)
# A blank or single-colour screen has a handful of colours; the scene has thousands.
if [ "$colours" -lt 500 ]; then
  echo "window looks blank: $colours colours (see $WORK/screen.png)"
  cat "$WORK/stderr"
  exit 1
fi
# No borders: the stage reaches every edge of the screen.
for strip in 1920x6+0+0 1920x6+0+1074 6x1080+0+0 6x1080+1914+0; do
  mean=$(convert "$WORK/screen.png" -crop "$strip" -colorspace gray -format '%[fx:int(255*mean)]' info:)
  [ "$mean" -gt 40 ] || { echo "a dark border at $strip (mean $mean, see $WORK/screen.png)"; exit 1; }
done
# After the credits the day sky is at the top (blue, not the credits' cream).
blue=$(convert "$WORK/screen.png" -crop 1x1+900+30 -format '%[fx:int(255*b)]' info:)
red=$(convert "$WORK/screen.png" -crop 1x1+900+30 -format '%[fx:int(255*r)]' info:)
[ "$blue" -gt 200 ] && [ "$red" -lt 200 ] || { echo "no day sky at the top (red $red, blue $blue)"; exit 1; }
# The day loop started at the stage step, about 9 s in: the mixer's output
# after that is not silence.
python3 - "$WORK/audio.raw" <<'PY'
import array, sys
data = array.array("h")
with open(sys.argv[1], "rb") as f:
    data.frombytes(f.read())
if len(data) % 2:
    data = data[:-1]
rate = 44100  # mono frames of 16-bit samples, as the mixer opens
tail = data[rate * 10:]
loud = sum(1 for v in tail[::97] if abs(v) > 300)
print("audio: %.1f s written, %d loud samples after 10 s" % (len(data) / rate, loud))
assert len(data) > rate * 10, "the mixer wrote less than 10 s"
assert loud > 100, "silence where the day loop should play"
PY
echo "window ok: $colours colours"
