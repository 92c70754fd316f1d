#!/usr/bin/env bash
# The driver's interactive mode as an outside player uses it: one answer line
# of JSON per command, errors answered without ending the run, dumps on one
# line (whole or a subtree), and the three ways a run ends.
set -euo pipefail
BIN="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
PYTHONPATH="$(dirname "$0")" python3 - "$BIN" "$WORK" <<'PY'
import json, subprocess, sys
from pimko_driver import Pimko, DriverError, Ended, find, find_named

binary, work = sys.argv[1], sys.argv[2]
opts = dict(data_dir=f"{work}/data", clock="2026-12-23T12:00:00")

with Pimko(binary, **opts) as p:
    assert p.send("wait 500") == {"ok": True, "time_ms": 500}
    # Bad lines and failed steps: one error answer each, naming the line; the run goes on.
    bad = [
        ("fly away", "line 2: unknown command 'fly'"),
        ("tap 1e400 5", "line 3: tap: expects PATH or X Y"),
        ("wait 9223372036854775807", "line 4: wait: 9223372036854775807 ms is more than a day"),
        ("tap intro.nose", "line 5: no object 'nose' in intro.nose"),
        ("until intro alpha 7 100", "line 6: until: intro alpha is"),
        ("x" * 5000, "line 7: longer than 4096 characters"),
        ("dump - intro.nose", "line 8: no object 'nose' in intro.nose"),
    ]
    for line, message in bad:
        a = p.send(line)
        assert set(a) == {"error", "time_ms"} and a["error"].startswith(message), (line, a)
    # The failed until still spent its time.
    assert p.time_ms == 600, p.time_ms
    # Blank lines and comments are answered too, so a player never waits in vain.
    assert p.send("") == {"ok": True, "time_ms": 600}
    assert p.send("# a note") == {"ok": True, "time_ms": 600}
    p.wait(8800)
    # The whole dump, on one line.
    d = p.dump()
    assert d["time_ms"] == 9400 and d["app"]["current"] == "home_screen", d["app"]
    assert find(d["tree"], "home_screen.centered_buttons.btn_tickler") is not None
    # A subtree: the same state, the tree rooted at the path.
    sub = p.dump("home_screen.centered_buttons")
    assert sub["tree"]["name"] == "centered_buttons", sub["tree"]["name"]
    assert find(sub["tree"], "btn_tickler") == find(d["tree"], "home_screen.centered_buttons.btn_tickler")
    assert sub["app"] == d["app"] and sub["store"] == d["store"]
    # The back key on the home menu ends the app.
    a = p.send("key back")
    assert a == {"ended": True, "time_ms": a["time_ms"]} and a["time_ms"] == 9400, a
    assert p.close() == 0
    assert p.proc.stdout.read() == b"", "nothing after the ended answer"

# Playing a little, then quit: answered, then the run ends with status 0 and
# nothing more on stdout.
with Pimko(binary, **opts) as p:
    p.wait(9400)
    # A tap on the tickle button starts its game on the home screen.
    p.tap("home_screen.centered_buttons.btn_tickler")
    p.wait(1500)
    d = p.dump()
    assert d["screens"]["home_screen"]["state"] == "tickle" and find_named(d["tree"], "tickler")["visible"]
    assert p.send("quit") == {"ok": True, "time_ms": 10950}
    assert p.close() == 0 and p.proc.stdout.read() == b""

# The end of input ends the run; each command ran as it came (answers in between).
r = subprocess.run([binary, "--headless", "--interactive", "--data-dir", f"{work}/data"],
                   input=b"wait 40\ndump -\nbogus\n", capture_output=True, timeout=120)
lines = r.stdout.decode().splitlines()
assert r.returncode == 0, r
assert len(lines) == 3, lines
answers = [json.loads(l) for l in lines]
assert answers[0] == {"ok": True, "time_ms": 40} and answers[1]["time_ms"] == 40
assert answers[2]["error"] == "line 3: unknown command 'bogus'", answers[2]
assert b"unknown command 'bogus'" in r.stderr

# Only with --headless, and never with a script.
for args in (["--interactive"], ["--headless", "--interactive", "--script", "-"]):
    r = subprocess.run([binary] + args, capture_output=True, timeout=60)
    assert r.returncode == 2 and b"--interactive" in r.stderr and r.stdout == b"", (args, r)
print("interactive driver: ok")
PY
