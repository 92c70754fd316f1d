"""The jumper played by jumper_player.py at every common stage size, over
several seeds: prints the letters reached, the falls and the game time of
each game and a line per size, and exits with status 1 unless every game
was won with at most MAX_FALLS falls.

    python3 tests/scenarios/jumper_sizes.py build/release/pimko [--seeds 1,2,3] [--jobs 4]
"""
import argparse
import os
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pimko_driver import Pimko  # noqa: E402
from jumper_player import Climb, start_game  # noqa: E402

SIZES = ["800x480", "1280x720", "1920x1080", "2048x1536", "2400x1080", "2560x1440", "3840x2160"]
MAX_FALLS = 8
BUDGET_MS = 180000


def play(binary, size, seed, work):
    with Pimko(binary, data_dir=f"{work}/{size}-{seed}", size=size, clock="2026-12-23T12:00:00", seed=seed) as p:
        start_game(p)
        started = p.time_ms
        c = Climb(p)
        js = c.run(BUDGET_MS)
        d = p.dump("jumper_screen")
        won = c.reached == 32 and js["state"] == "ended" and any(
            e["id"] == "win" and e["action"] == "play" for e in d["sound"]["log"])
        return dict(size=size, seed=seed, letters=c.reached, falls=c.falls, jumps=c.jumps, waits=c.waits,
                    impatient=c.impatient, ms=p.time_ms - started, won=won)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("binary")
    ap.add_argument("--seeds", default="1,2,3,4,5")
    ap.add_argument("--sizes", default=",".join(SIZES))
    ap.add_argument("--jobs", type=int, default=max(1, min(6, (os.cpu_count() or 2) // 2)))
    a = ap.parse_args()
    seeds = [int(s) for s in a.seeds.split(",")]
    sizes = a.sizes.split(",")
    with tempfile.TemporaryDirectory() as work, ThreadPoolExecutor(a.jobs) as pool:
        games = list(pool.map(lambda job: play(a.binary, job[0], job[1], work),
                              [(size, seed) for size in sizes for seed in seeds]))
    good = True
    for size in sizes:
        mine = [g for g in games if g["size"] == size]
        for g in mine:
            ok = g["won"] and g["falls"] <= MAX_FALLS
            good = good and ok
            print(f"{size:>9} seed {g['seed']:>3}: {g['letters']:>2} letters, {g['falls']:>2} falls, "
                  f"{g['ms'] / 1000:6.1f} s, {g['jumps']} jumps, {g['impatient']} without waiting longer"
                  f"{'' if ok else '   <- not won with at most %d falls' % MAX_FALLS}")
        wins = sum(g["won"] for g in mine)
        falls = sorted(g["falls"] for g in mine)
        times = sorted(g["ms"] / 1000 for g in mine)
        print(f"{size:>9}: {wins}/{len(mine)} won, falls {falls[0]}-{falls[-1]}, "
              f"time {times[0]:.1f}-{times[-1]:.1f} s")
    print("all won with at most %d falls" % MAX_FALLS if good else "NOT all won with at most %d falls" % MAX_FALLS)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
