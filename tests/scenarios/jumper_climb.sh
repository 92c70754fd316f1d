#!/usr/bin/env bash
# The jumper played by a small player through the interactive driver: the
# whole tower (all 32 letters, "win" and the full progress step within the
# three minutes, with few falls) on a small phone, at 1280x720, on a 20:9
# phone and on a 4K screen. Leaves a screenshot of each end in the work
# folder. A third argument plays one size only (WxH).
# (tests/scenarios/jumper_sizes.py plays more sizes and seeds.)
set -euo pipefail
BIN="$1"
WORK="$2"
SIZES="${3:-1280x720 800x480 2400x1080 3840x2160}"
rm -rf "$WORK"
mkdir -p "$WORK"
PYTHONPATH="$(dirname "$0")" python3 - "$BIN" "$WORK" $SIZES <<'PY'
import sys
from pimko_driver import Pimko
from jumper_player import Climb, start_game

binary, work, sizes = sys.argv[1], sys.argv[2], sys.argv[3:]

def play(size, goal):
    with Pimko(binary, data_dir=f"{work}/data-{size}", size=size, clock="2026-12-23T12:00:00", seed=7) as p:
        start_game(p)
        started = p.time_ms
        c = Climb(p)
        js = c.run(180000, goal)
        took = p.time_ms - started
        p.screenshot(f"{work}/{size}-end.png")
        d = p.dump("jumper_screen")
        sounds = [e["id"] for e in d["sound"]["log"] if e["action"] == "play"]
        print(f"{size}: {c.reached} letters, {js['points']} points, {js['state']}, {c.jumps} jumps, "
              f"{c.falls} falls while jumping, {c.misses} short, {took} ms; sideways steps {c.steps}")
        return c, js, sounds, d, took

for size in sizes:
    c, js, sounds, d, took = play(size, 32)
    assert c.reached == 32 and js["state"] == "ended" and "win" in sounds, (size, c.reached, js, sounds[-5:])
    assert took <= 180000, (size, took)
    assert c.falls <= 8, (size, c.falls)
    assert abs(d["store"]["jumper"] - 0.15) < 1e-9, (size, d["store"])
print("jumper climb: ok")
PY
