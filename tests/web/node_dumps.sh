#!/usr/bin/env bash
# The web build runs the headless driver under node as the native build runs
# it: the same script, seed and clock give the same dumps of a home screen,
# a catcher game and a jumper game (physics, timers, layout at two stage
# sizes, and the sounds' lengths, the web's read from its Ogg Vorbis clips),
# the same record on disk, the same answer on standard output, and the same
# message and status for a bad script.
# Usage: node_dumps.sh NATIVE_PIMKO WEB_BUILD_DIR WORK_DIR
set -euo pipefail
NATIVE="$(realpath "$1")"
WEB="$(realpath "$2")/pimko.js"
WORK="$(realpath -m "$3")"
HERE="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$WORK"
mkdir -p "$WORK/native" "$WORK/web"
ARGS=(--headless --seed 5 --clock 2026-06-01T10:00:00)
run() {  # run KIND ARGS...: the build of that kind
  if [ "$1" = native ]; then "$NATIVE" "${@:2}"; else node "$WEB" "${@:2}"; fi
}
fail=0
for kind in native web; do
  sed "s|\${OUT}|$WORK/$kind|g" "$HERE/dumps.txt" >"$WORK/$kind/script.txt"
  echo "dump -" >>"$WORK/$kind/script.txt"
  # The web build from a folder of its own, the script named relative to it.
  (cd "$WORK/$kind" && run "$kind" "${ARGS[@]}" --script script.txt --data-dir data >stdout.json 2>stderr.txt) ||
    { echo "FAIL: the $kind run ended with status $?:"; cat "$WORK/$kind/stderr.txt"; fail=1; }
done
[ $fail = 0 ] || exit 1

# The web build must have played Ogg Vorbis clips, not WAVs.
grep -q '/assets/sounds/[a-z_0-9]*\.ogg' "$WEB" || { echo "FAIL: no Ogg Vorbis clips in the web build's data"; fail=1; }
if grep -q '/assets/sounds/[a-z_0-9]*\.wav' "$WEB"; then echo "FAIL: WAV clips in the web build's data"; fail=1; fi

same() {  # same FILE: the two runs' FILE must be byte for byte the same
  if ! cmp -s "$WORK/native/$1" "$WORK/web/$1"; then
    echo "FAIL: $1 differs between the native and the web build:"
    python3 - "$WORK/native/$1" "$WORK/web/$1" <<'PY' || diff <(head -c 2000 "$WORK/native/$1") <(head -c 2000 "$WORK/web/$1") | head -20
import json, sys
def walk(a, b, path, out):
    if type(a) != type(b) or not isinstance(a, (dict, list)):
        if a != b:
            out.append(f"  {path or '.'}: native {json.dumps(a)[:100]}, web {json.dumps(b)[:100]}")
        return
    if isinstance(a, dict):
        for k in sorted(set(a) | set(b)):
            walk(a.get(k), b.get(k), f"{path}.{k}", out)
    else:
        if len(a) != len(b):
            out.append(f"  {path}: {len(a)} items native, {len(b)} web")
        for i, (x, y) in enumerate(zip(a, b)):
            walk(x, y, f"{path}[{i}]", out)
out = []
walk(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])), "", out)
print("\n".join(out[:20]) if out else "  (the same JSON, written differently)")
PY
    fail=1
  fi
}
for f in home catcher jumper jumper-800x480; do
  [ -s "$WORK/native/$f.json" ] || { echo "FAIL: the native run wrote no $f.json"; fail=1; }
done
for f in "$WORK"/native/*.json; do same "$(basename "$f")"; done
same stdout.json
same data/org.pimkostudio.pimko.json

# The dumps must show the games really running (the same nothing would pass).
python3 - "$WORK/native" <<'PY' || fail=1
import json, sys
d = sys.argv[1]
c = json.load(open(f"{d}/catcher.json"))
j = json.load(open(f"{d}/jumper.json"))
ok = c["app"]["current"] == "catcher_screen" and c["screens"]["catcher_screen"]["points"] > 0 \
    and j["app"]["current"] == "jumper_screen" and j["screens"]["jumper_screen"]["state"] == "running" \
    and any(e["id"] for e in c["sound"]["log"])
if not ok:
    print("FAIL: the catcher and jumper dumps do not show games under way")
    sys.exit(1)
PY

# A bad script: the same message and status from both.
for kind in native web; do
  set +e
  printf 'wait 100\nfly away\n' | (cd "$WORK/$kind" && run "$kind" "${ARGS[@]}" --script - --data-dir data >/dev/null 2>bad.txt)
  echo "status $?" >>"$WORK/$kind/bad.txt"
  set -e
done
grep -q '^status 2$' "$WORK/native/bad.txt" || { echo "FAIL: a bad script did not end the native run with status 2"; fail=1; }
if ! cmp -s "$WORK/native/bad.txt" "$WORK/web/bad.txt"; then
  echo "FAIL: a bad script is answered differently:"
  diff "$WORK/native/bad.txt" "$WORK/web/bad.txt" || true
  fail=1
fi

[ $fail = 0 ] && echo "node_dumps: the web build's dumps are the native build's"
exit $fail
