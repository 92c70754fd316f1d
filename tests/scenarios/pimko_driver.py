"""Playing the game from Python through the driver's interactive mode.

    with Pimko(binary, data_dir=work + "/data", clock="2026-12-23T12:00:00") as p:
        p.wait(9400)
        p.tap("home_screen.centered_buttons.btn_catcher")
        state = p.dump()
        bowl = find(state["tree"], "catcher_screen.bowl")

Every command gets one answer line of JSON. do() raises DriverError on an
error answer; send() returns the answer as it is.
"""
import json
import os
import select
import subprocess


class DriverError(Exception):
    """The driver refused a line or a step failed."""

    def __init__(self, answer):
        super().__init__(answer.get("error", answer))
        self.answer = answer


class Ended(Exception):
    """The app ended itself (its exit handler) during the command."""

    def __init__(self, answer):
        super().__init__(f"app ended at {answer.get('time_ms')} ms")
        self.answer = answer


class Pimko:
    # Real seconds to wait for one answer before calling the run hung. Virtual
    # time is fast: a day of it takes far less than this.
    ANSWER_TIMEOUT = 120

    def __init__(self, binary, data_dir=None, size=None, clock=None, seed=None, assets=None, stderr=None,
                 extra=()):
        args = [binary, "--headless", "--interactive"]
        if data_dir:
            os.makedirs(data_dir, exist_ok=True)
            args += ["--data-dir", data_dir]
        if size:
            args += ["--size", size if isinstance(size, str) else f"{size[0]}x{size[1]}"]
        if clock:
            args += ["--clock", clock]
        if seed is not None:
            args += ["--seed", str(seed)]
        if assets:
            args += ["--assets", assets]
        args += list(extra)
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr,
                                     env=env, bufsize=0)
        self._buf = b""
        self.ended = False
        self.time_ms = 0

    # -- the protocol --------------------------------------------------------
    def send(self, line):
        """Sends one command line and returns its answer (a dict)."""
        if self.ended:
            raise Ended({"ended": True, "time_ms": self.time_ms})
        self.proc.stdin.write((line.rstrip("\n") + "\n").encode())
        self.proc.stdin.flush()
        answer = json.loads(self._read_line())
        if "time_ms" in answer:
            self.time_ms = answer["time_ms"]
        if answer.get("ended"):
            self.ended = True
        return answer

    def do(self, line):
        """Sends a command; raises DriverError on an error answer, Ended when the app ended."""
        answer = self.send(line)
        if "error" in answer:
            raise DriverError(answer)
        if answer.get("ended"):
            raise Ended(answer)
        return answer

    def _read_line(self):
        out = self.proc.stdout
        while b"\n" not in self._buf:
            ready, _, _ = select.select([out], [], [], self.ANSWER_TIMEOUT)
            if not ready:
                self.proc.kill()
                raise TimeoutError(f"no answer from the driver in {self.ANSWER_TIMEOUT} s")
            chunk = os.read(out.fileno(), 1 << 20)
            if not chunk:
                raise EOFError(f"the driver closed its output (exit status {self.proc.wait()})")
            self._buf += chunk
        line, self._buf = self._buf.split(b"\n", 1)
        return line.decode()

    # -- commands ------------------------------------------------------------
    def dump(self, path=None):
        """The whole state; with path, its tree holds only that subtree."""
        return self.do("dump -" + (f" {path}" if path else ""))

    def wait(self, ms):
        return self.do(f"wait {int(ms)}")

    def until(self, path, prop, value, ms=None):
        return self.do(f"until {path} {prop} {value}" + (f" {int(ms)}" if ms is not None else ""))

    def tap(self, path):
        return self.do(f"tap {path}")

    def tap_at(self, x, y):
        return self.do(f"tap {x:g} {y:g}")

    def down(self, x, y):
        return self.do(f"down {x:g} {y:g}")

    def move(self, x, y):
        return self.do(f"move {x:g} {y:g}")

    def up(self, x, y):
        return self.do(f"up {x:g} {y:g}")

    def drag(self, path, dx, dy, ms=None):
        return self.do(f"drag {path} {dx:g} {dy:g}" + (f" {int(ms)}" if ms is not None else ""))

    def key(self, name="back"):
        return self.do(f"key {name}")

    def screenshot(self, file):
        return self.do(f"screenshot {file}")

    def quit(self):
        """Ends the run; returns the exit status."""
        if not self.ended and self.proc.poll() is None:
            self.send("quit")
        return self.close()

    def close(self):
        """Closes the input (the run ends there) and returns the exit status."""
        if self.proc.stdin and not self.proc.stdin.closed:
            try:
                self.proc.stdin.close()
            except BrokenPipeError:
                pass
        try:
            return self.proc.wait(timeout=self.ANSWER_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.close()
        return False


# -- reading the dump ---------------------------------------------------------
def find(tree, path):
    """The object at a dotted path of instance names below tree (the
    application object, or the subtree root of a `dump - PATH`), or None."""
    node = tree
    for name in path.split(".") if path else []:
        node = next((c for c in node.get("children") or [] if c.get("name") == name), None)
        if node is None:
            return None
    return node


def find_named(tree, name):
    """The first object with that instance name, anywhere below tree (itself included)."""
    if tree.get("name") == name:
        return tree
    for c in tree.get("children") or []:
        r = find_named(c, name)
        if r is not None:
            return r
    return None

