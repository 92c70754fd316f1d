#!/usr/bin/env bash
# The memory game played through the interactive driver by a player that
# remembers only the letters it has seen face up: it wins inside the minute
# at 1280x720 and 800x480, the store gains 0.15 and the home ring shows it.
# A second game turned at random runs to the time-out and adds what its
# score earns. Screenshots of games in progress at four stage sizes.
set -euo pipefail
BIN="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
PYTHONPATH="$(dirname "$0")" python3 - "$BIN" "$WORK" <<'PY'
import random, sys
from pimko_driver import Pimko
from memory_player import Player, increment

binary, work = sys.argv[1], sys.argv[2]
NIGHT = "2026-12-23T21:00:00"

for size in ("1280x720", "800x480"):
    with Pimko(binary, data_dir=f"{work}/data-{size}", size=size, clock=NIGHT, seed=3) as p:
        p.wait(9400)
        player = Player(p)
        started = player.enter()
        end = player.play_remembering(screenshot=f"{work}/game-{size}.png")
        took = p.time_ms - started
        print(f"{size}: won in {took} ms, {end}")
        assert end["state"] == "ended" and end["guessed"] == 8, end
        assert took < 60000, took
        stored, ring = player.close_outro()
        assert abs(stored - 0.15) < 1e-9 and abs(ring - 0.15) < 1e-9, (stored, ring)
        if size == "1280x720":
            # Turned at random to the time-out: the score's step is added.
            started = player.enter()
            end = player.play_randomly(random.Random(5))
            took = p.time_ms - started
            points = min(100, end["guessed"] * 13)
            print(f"random: {end['guessed']} pairs, {points} points, ended after {took} ms")
            assert 0 < end["guessed"] < 8 and abs(took - 60000) < 1000, (end, took)
            stored, ring = player.close_outro()
            want = 0.15 + increment(points)
            assert abs(stored - want) < 1e-9 and abs(ring - want) < 1e-9, (stored, ring, want)
        assert p.quit() == 0

# A game in progress on a tablet and on a wide phone.
for size in ("2048x1536", "2400x1080"):
    with Pimko(binary, data_dir=f"{work}/data-{size}", size=size, clock=NIGHT, seed=3) as p:
        p.wait(9400)
        player = Player(p)
        player.enter()
        player.turn("card_6")
        player.turn("card_11")
        p.screenshot(f"{work}/game-{size}.png")
        assert p.quit() == 0
PY
