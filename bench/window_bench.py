#!/usr/bin/env python3
"""The app in a real window under Xvfb: CPU, memory, threads and frames drawn.

Starts pimko full screen under its own Xvfb of --size (1280x720 unless told),
by day and by night, waits past the credits (and, for a game screen, clicks
that screen's button on the home screen with xdotool), then measures over
--seconds: CPU % of one core, resident memory and threads at the end, and
frames drawn per second (from the app's frame log). Prints a table, the median
of --runs runs for each screen and renderer.

    bench/window_bench.py [--bin build/release/pimko[,OTHER/pimko]] [--size 1280x720]
                          [--screen home[,catcher,memory,jumper]]
                          [--renderers auto,software,accelerated] [--runs 3]
                          [--cpus 2,3]

Several builds given to --bin are run in turn, one run of each before the
next round, so that a shared machine's drift falls on all of them alike; each
row then names its build and lists every run's CPU. --cpus pins Xvfb and the
app to those processors (both to the same ones).

A game screen is reached through the home screen's button for it; its
position comes from the headless driver (`locate`) at the same size and clock.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
W, H = 1280, 720  # the screen's size: --size
CLOCKS = {"day": "2026-12-23T12:00:00", "night": "2026-12-23T22:00:00"}
# The home screen's button for each game screen.
BUTTONS = {
    "catcher": "home_screen.centered_buttons.btn_catcher",
    "memory": "home_screen.centered_buttons.btn_memory",
    "jumper": "home_screen.centered_buttons.btn_jumper",
}
CREDITS_S = 10.5   # past the credits and the home screen's fade-in
SCREEN_S = 4.0     # after the click: the transition and the screen's intro
# Screens whose intro takes longer: the catcher's and the memory game's counts
# end about 6 s after the click, the jumper's instruction about 8 s; their
# games are what is measured.
SETTLE_S = {"catcher": 7.0, "memory": 7.0, "jumper": 9.0}
TICK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def status(pid):
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            k, _, v = line.partition(":")
            out[k] = v.strip()
    return int(out["VmRSS"].split()[0]) / 1024.0, int(out["Threads"])


def locate(binary, path, clock, data):
    """Stage point of the centre of the object at path, from the headless driver."""
    script = f"wait {int(CREDITS_S * 1000)}\nlocate {path}\n"
    r = subprocess.run([binary, "--headless", "--script", "-", "--size", f"{W}x{H}", "--clock", clock,
                        "--data-dir", data], input=script, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        sys.exit(f"cannot locate {path}: {r.stderr.strip()}")
    p = json.loads(r.stdout.strip().splitlines()[-1])
    return round(p["x"]), round(p["y"])


def pinned(cpus):
    """A preexec_fn that pins the child to cpus, or None."""
    if not cpus:
        return None
    return lambda: os.sched_setaffinity(0, cpus)


def start_xvfb(cpus=None):
    # Xvfb picks a free display itself and names it on the pipe, so that
    # several benchmarks can run side by side.
    rd, wr = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(wr), "-screen", "0", f"{W}x{H}x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(wr,),
                            preexec_fn=pinned(cpus))
    os.close(wr)
    with os.fdopen(rd) as f:
        n = f.readline().strip()
    if not n.isdigit():
        proc.kill()
        sys.exit("cannot start Xvfb")
    return proc, f":{n}"


def one_run(args, binary, renderer, clock, click, settle=SCREEN_S):
    xvfb, display = start_xvfb(args.cpus)
    data = tempfile.mkdtemp(prefix="pimko-bench-")
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", PIMKO_FRAME_LOG="1")
    cmd = [binary, "--size", f"{W}x{H}", "--data-dir", data, "--clock", clock]
    if renderer != "default":
        cmd += ["--renderer", renderer]
    cmd += args.extra
    log = open(os.path.join(data, "stderr"), "w+")
    started = time.monotonic()
    app = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=log, preexec_fn=pinned(args.cpus))
    try:
        time.sleep(CREDITS_S)
        if click:
            subprocess.run(["xdotool", "mousemove", str(click[0]), str(click[1]), "click", "1"], env=env, check=True)
            time.sleep(settle)
        t0, c0 = time.monotonic(), cpu_ticks(app.pid)
        time.sleep(args.seconds)
        t1, c1 = time.monotonic(), cpu_ticks(app.pid)
        rss, threads = status(app.pid)
        cpu = 100.0 * (c1 - c0) / TICK / (t1 - t0)
    finally:
        app.terminate()
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            app.kill()
        xvfb.terminate()
        xvfb.wait()
    log.seek(0)
    text = log.read()
    log.close()
    shutil.rmtree(data, ignore_errors=True)
    # "frame log: N drawn at T ms": the count drawn by each time.
    marks = [(int(t), int(n)) for n, t in re.findall(r"frame log: (\d+) drawn at (\d+) ms", text)]
    lo, hi = (t0 - started) * 1000, (t1 - started) * 1000
    inside = [m for m in marks if lo <= m[0] <= hi]
    fps = None
    if len(inside) >= 2 and inside[-1][0] > inside[0][0]:
        fps = 1000.0 * (inside[-1][1] - inside[0][1]) / (inside[-1][0] - inside[0][0])
    first = re.search(r"first frame .*?(\d+) ms", text)
    chosen = re.search(r"renderer: (.*)", text)
    return {"cpu": cpu, "rss": rss, "threads": threads, "fps": fps,
            "first": int(first.group(1)) if first else None,
            "chosen": chosen.group(1).strip() if chosen else "(not logged)"}


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(v, spec):
    return "n/a" if v is None else format(v, spec)


def main():
    global W, H
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", default=os.path.join(ROOT, "build/release/pimko"),
                    help="the app; several, comma-separated, are run in turn and compared")
    ap.add_argument("--size", default=f"{W}x{H}", help="the screen's size, WxH; the app covers it")
    ap.add_argument("--screen", default="home", help="comma-separated: home, " + ", ".join(sorted(BUTTONS)))
    ap.add_argument("--renderers", default="auto,software,accelerated",
                    help="comma-separated; 'default' passes no --renderer option")
    ap.add_argument("--times", default="day,night", help="comma-separated: day, night")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=20.0)
    ap.add_argument("--cpus", default="", help="comma-separated processor numbers to pin Xvfb and the app to")
    ap.add_argument("extra", nargs="*", help="more options for pimko (after --)")
    args = ap.parse_args()
    bins = [b for b in args.bin.split(",") if b]
    for b in bins:
        if not os.access(b, os.X_OK):
            sys.exit(f"--bin: {b!r} is not an executable")
    try:
        args.cpus = {int(c) for c in args.cpus.split(",") if c.strip()}
    except ValueError:
        sys.exit(f"--cpus wants comma-separated processor numbers, not {args.cpus!r}")
    if args.cpus and not args.cpus <= os.sched_getaffinity(0):
        sys.exit(f"--cpus: this process may run only on {sorted(os.sched_getaffinity(0))}")
    size = re.fullmatch(r"(\d+)x(\d+)", args.size)
    if not size or not (320 <= int(size.group(1)) <= 8192 and 240 <= int(size.group(2)) <= 8192):
        sys.exit(f"--size wants WxH from 320x240 to 8192x8192, not {args.size!r}")
    W, H = int(size.group(1)), int(size.group(2))
    screens = args.screen.split(",")
    for s in screens:
        if s != "home" and s not in BUTTONS:
            sys.exit(f"--screen: unknown screen {s!r} (home, {', '.join(sorted(BUTTONS))})")
    for tool in ["Xvfb"] + (["xdotool"] if screens != ["home"] else []):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (scripts/bootstrap installs it)")

    print(f"full screen {W}x{H}, median of {args.runs} runs of {args.seconds:g} s"
          + (f", pinned to {sorted(args.cpus)}" if args.cpus else ""))
    several = len(bins) > 1
    if several:
        for i, b in enumerate(bins):
            print(f"build {chr(65 + i)}: {b}")
    print(f"{'screen':<8} {'renderer':<12} {'time':<6} " + (f"{'build':<6}" if several else "")
          + f"{'CPU %':>7} {'RSS MiB':>8} {'threads':>8} {'frames/s':>9} {'1st frame ms':>13}  "
          + ("runs' CPU %" if several else "chosen"))
    for screen in screens:
        for when in args.times.split(","):
            clock = CLOCKS[when]
            click = None
            if screen != "home":
                data = tempfile.mkdtemp(prefix="pimko-locate-")
                click = locate(bins[0], BUTTONS[screen], clock, data)
                shutil.rmtree(data, ignore_errors=True)
            for renderer in args.renderers.split(","):
                settle = SETTLE_S.get(screen, SCREEN_S)
                runs = {b: [] for b in bins}
                for _ in range(args.runs):
                    for b in bins:
                        runs[b].append(one_run(args, b, renderer, clock, click, settle))
                for i, b in enumerate(bins):
                    m = {k: median([r[k] for r in runs[b]]) for k in ("cpu", "rss", "threads", "fps", "first")}
                    tail = " ".join(fmt(r["cpu"], ".1f") for r in runs[b]) if several else runs[b][-1]["chosen"]
                    print(f"{screen:<8} {renderer:<12} {when:<6} " + (f"{chr(65 + i):<6}" if several else "")
                          + f"{fmt(m['cpu'], '7.1f')} {fmt(m['rss'], '8.1f')} {fmt(m['threads'], '8.0f')} "
                          f"{fmt(m['fps'], '9.1f')} {fmt(m['first'], '13.0f')}  {tail}", flush=True)


if __name__ == "__main__":
    main()
