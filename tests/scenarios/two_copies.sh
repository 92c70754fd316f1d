#!/usr/bin/env bash
# Two copies of the game on one progress folder. Headless drivers share the
# record: one wins a catcher game while the other sits on the home screen
# fading the tickle meter, in both orders of starting, and no later write of
# either takes the win back (a win in each counts twice). Windows claim the
# folder: a second window exits at once with a message and status 4 and
# shows nothing, and a first window killed with SIGKILL does not stop the next.
set -euo pipefail
BIN="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"

PYTHONPATH="$(dirname "$0")" python3 - "$BIN" "$WORK" <<'PY'
import json, os, sys, time
from pimko_driver import Pimko
from catcher_player import Player, to_game, close_end_popup

binary, work = sys.argv[1], sys.argv[2]
NOON = "2026-12-23T12:00:00"
NAME = "org.pimkostudio.pimko.json"


def stored(folder):
    with open(f"{folder}/{NAME}") as f:
        return json.load(f)


def seed(folder):
    """A record with a full tickle meter, written at the copies' start time."""
    os.makedirs(folder)
    stamp = time.mktime(time.strptime(NOON, "%Y-%m-%dT%H:%M:%S")) * 1000
    with open(f"{folder}/{NAME}", "w") as f:
        json.dump({"catcher": 0.0, "tickler": 1.0, "jumper": 0.0, "memory": 0.0, "tickler_timestamp": stamp}, f)


def win(p, before, shot):
    to_game(p)
    end = Player(p, 1280).play()
    assert end["screens"]["catcher_screen"]["state"] == "ended"
    close_end_popup(p, before, 0.15, shot)


def idle(p, folder, ms):
    """Sits on the home screen; its fade ticks write the record."""
    pair = lambda r: (r["tickler"], r["tickler_timestamp"])
    before = pair(stored(folder))
    p.wait(ms)
    after = pair(stored(folder))
    assert after != before, f"no fade written while idle ({before})"


# The idle copy first, the winner second.
folder = f"{work}/idle-first"
seed(folder)
with Pimko(binary, data_dir=folder, clock=NOON) as idler:
    idler.wait(9400)
    with Pimko(binary, data_dir=folder, clock=NOON, seed=6) as winner:
        winner.wait(9400)
        win(winner, 0.0, f"{work}/idle-first-won.png")
        assert winner.quit() == 0
    assert abs(stored(folder)["catcher"] - 0.15) < 1e-9, stored(folder)
    idle(idler, folder, 30000)
    assert idler.quit() == 0
final = stored(folder)
assert abs(final["catcher"] - 0.15) < 1e-9, f"the win was undone: {final}"
print("idle first: the win survives", final)

# The winner first; the other starts during the game, then wins one too.
folder = f"{work}/winner-first"
seed(folder)
with Pimko(binary, data_dir=folder, clock=NOON, seed=6) as winner:
    winner.wait(9400)
    to_game(winner)
    with Pimko(binary, data_dir=folder, clock=NOON, seed=6) as other:
        other.wait(9400)
        assert other.dump()["store"]["catcher"] == 0.0
        end = Player(winner, 1280).play()
        assert end["screens"]["catcher_screen"]["state"] == "ended"
        close_end_popup(winner, 0.0, 0.15, f"{work}/winner-first-won.png")
        idle(other, folder, 30000)
        # This copy still holds the record as it read it at start; its win
        # counts on top of the other's.
        win(other, 0.15, f"{work}/winner-first-second-win.png")
        assert other.quit() == 0
    winner.wait(30000)
    assert winner.quit() == 0
final = stored(folder)
assert abs(final["catcher"] - 0.30) < 1e-9, f"a win was undone: {final}"
print("winner first: both wins survive", final)
PY

# Windows: one per folder.
export SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1280x720x24" bash -c "
  set -u
  D='$WORK/windows'
  started() { for i in \$(seq 300); do grep -q 'first frame drawn' \"\$1\" && return 0; sleep 0.1; done; return 1; }
  '$BIN' --window --data-dir \"\$D\" --quit-after 120000 2>'$WORK/first.err' &
  first=\$!
  started '$WORK/first.err' || { echo 'the first window never drew'; exit 1; }
  status=0
  timeout 20 '$BIN' --window --data-dir \"\$D\" 2>'$WORK/second.err' || status=\$?
  [ \$status -eq 4 ] || { echo \"second window: exit status \$status, not 4\"; exit 1; }
  grep -q 'already running on the progress in' '$WORK/second.err' || { echo 'no message'; cat '$WORK/second.err'; exit 1; }
  windows=\$(xdotool search --name '^Pimko\$' | wc -l)
  [ \$windows -eq 1 ] || { echo \"\$windows windows\"; exit 1; }
  # A headless run beside it is no second window: it shares the record.
  echo 'wait 100' | '$BIN' --headless --script - --data-dir \"\$D\" || { echo 'headless run refused'; exit 1; }
  kill -KILL \$first
  wait \$first || true
  '$BIN' --window --data-dir \"\$D\" --quit-after 120000 2>'$WORK/third.err' &
  third=\$!
  started '$WORK/third.err' || { echo 'a killed first window blocked the next'; cat '$WORK/third.err'; exit 1; }
  kill -HUP \$third
  hup=0; wait \$third || hup=\$?
  [ \$hup -eq 0 ] || { echo \"third window: exit status \$hup\"; exit 1; }
" > "$WORK/xvfb.log" 2>&1 || { cat "$WORK/xvfb.log"; exit 1; }
echo "windows: a second one exits with status 4; a killed first one blocks nothing"
