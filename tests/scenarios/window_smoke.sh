#!/usr/bin/env bash
# The game opens a real window under Xvfb, draws, and the X display shows it.
set -euo pipefail
BIN="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
# The real mixer, writing what it plays to a file instead of a sound card.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw"
# Real time runs slower for the game on a loaded machine (a sanitizer build,
# a busy CI runner), so the picture is checked as it comes, not at a fixed second.
xvfb-run -a -s "-screen 0 1280x720x24" bash -c "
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
  kill -INT \$pid 2>/dev/null || true
  wait \$pid || true
"
convert "$WORK/screen.xwd" "$WORK/screen.png"
colours=$(convert "$WORK/screen.png" -format %k info:)
# A blank or single-colour screen has a handful of colours; the scene has thousands.
if [ "$colours" -lt 500 ]; then
  echo "window looks blank: $colours colours (see $WORK/screen.png)"
  cat "$WORK/stderr"
  exit 1
fi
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
rate = 44100 * 2  # stereo frames of 16-bit samples, as the mixer opens by default
tail = data[rate * 10:]
loud = sum(1 for v in tail[::97] if abs(v) > 300)
print("audio: %.1f s written, %d loud samples after 10 s" % (len(data) / rate, loud))
assert len(data) > rate * 10, "the mixer wrote less than 10 s"
assert loud > 100, "silence where the day loop should play"
PY
echo "window ok: $colours colours"
