#!/usr/bin/env bash
# The tickle game played through the driver: the feather stroked over the
# belly fills the meter through its three stages; the game then ends and the
# store holds 1. Screenshots of each stage are left in the work folder.
set -euo pipefail
BIN="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
{
  echo "wait 12000"
  echo "tap home_screen.centered_buttons.btn_tickler"
  echo "wait 1200"
  echo "screenshot $WORK/tickle-start.png"
  # The feather starts with its tip right of the belly (stage 736,437 at
  # 1280x720): press on its middle and stroke left and right across the belly.
  echo "down 764 465"
  for stroke in $(seq 1 200); do
    for step in $(seq 1 10); do
      if [ $((stroke % 2)) -eq 1 ]; then x=$((764 - step * 15)); else x=$((614 + step * 15)); fi
      echo "move $x 465"
      echo "wait 33"
    done
    if [ $((stroke % 10)) -eq 5 ]; then
      echo "dump $WORK/stroke-$stroke.json"
      echo "screenshot $WORK/stroke-$stroke.png"
    fi
  done
  echo "up 764 465"
  echo "wait 2000"
  echo "screenshot $WORK/tickle-end.png"
  echo "dump $WORK/end.json"
} > "$WORK/script.txt"
"$BIN" --headless --script "$WORK/script.txt" --data-dir "$WORK/data" --clock 2026-12-23T12:00:00 2>"$WORK/stderr" ||
  { cat "$WORK/stderr"; exit 1; }
PYTHONPATH="$(dirname "$0")" python3 - "$WORK" <<'PY'
import json, sys
from dumps import find
work = sys.argv[1]
stages, after = [], []
for n in range(5, 201, 10):
    d = json.load(open(f"{work}/stroke-{n}.json"))
    t = find(d["tree"], "tickler")
    if t["visible"]:
        stages.append(t["current_area"])
    else:
        after.append((d["time_ms"], d["store"]["tickler"]))
end = json.load(open(f"{work}/end.json"))
print("stages seen:", stages, "after the game:", after[:3], "...", "end:", end["store"]["tickler"])
# Every stage in turn, then the game ended by itself with the meter full.
assert stages == sorted(stages) and {1, 2, 3} <= set(stages), stages
assert after and after[0][1] == 1, after
assert end["screens"]["home_screen"]["state"] == "menu", end["screens"]
# Left alone, the stored progress falls a tenth every 10 s.
first = after[0][0]
for t, v in after + [(end["time_ms"], end["store"]["tickler"])]:
    assert abs(v - (1 - 0.1 * ((t - first) // 10000))) < 0.1 + 1e-9, (t, v)
assert end["store"]["tickler"] < 1
PY
