#!/usr/bin/env bash
# Nightfall on the home screen: started at 18:59:50, the first poll past
# 19:00 (10 s in) starts the sequence; a screenshot and a dump each second.
set -euo pipefail
BIN="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
{
  echo "wait 9500"
  echo "screenshot $WORK/day.png"
  echo "wait 500"
  for s in 0 1 2 3 4 5 6; do
    echo "wait 20"
    echo "screenshot $WORK/night-$s.png"
    echo "dump $WORK/night-$s.json"
    echo "wait 980"
  done
} > "$WORK/script.txt"
"$BIN" --headless --script "$WORK/script.txt" --data-dir "$WORK/data" --clock 2026-12-23T18:59:50 2>"$WORK/stderr" ||
  { cat "$WORK/stderr"; exit 1; }
PYTHONPATH="$(dirname "$0")" python3 - "$WORK" <<'PY'
import json, sys
from dumps import find
work = sys.argv[1]
rows = []
for s in range(7):
    d = json.load(open(f"{work}/night-{s}.json"))
    t = d["tree"]
    day, night, planet = find(t, "pimko_day"), find(t, "pimko_night"), find(t, "planet_rocket")
    rows.append((s, d["config"]["CURRENT_DAYTIME"], day["visible"], round(find(t, "night")["alpha"], 2),
                 planet["visible"], night["visible"], find(night, "vid")["playing"]))
    print(rows[-1])
# (second, daytime, day character shown, background night, planet shown, night character shown, its video playing)
assert rows[0][1] == 1 and rows[0][2] and rows[0][3] == 0
assert not rows[2][2]                       # the day character and grass are gone after 2 s
assert rows[3][3] == 1 and rows[3][4]       # dark after 3 s; the planet rises
assert rows[5][5] and rows[5][6]            # the night character is in and moving after 5 s
assert rows[6][6]
PY
