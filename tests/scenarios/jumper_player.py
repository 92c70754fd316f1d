"""A player of the jumper game through the driver's interactive mode.

It reads where Pimko stands and where the next platform lies from the dump,
pulls Pimko down and away from the next platform as far as a full jump
needs, and watches the flight. Before it lets go it plays the jump forward
against the obstacles (their speeds measured between two dumps) and waits
while one of them would meet Pimko on the way, on landing or while it picks
the letter up, but never longer than a child would: after a few seconds
it jumps all the same, and a Pimko that an obstacle pushes along its beam
(the beams have no grip: it would be shoved off) jumps from where it is. A jump that does not reach changes the
sideways strength of the next one.
"""
from pimko_driver import find

PIMKO = "jumper_screen.b2d.pimko"
DRAG_MS = 100
# The longest it waits for an obstacle to pass, and for a pushed Pimko to stand still.
MAX_WAIT_MS = 8000
MAX_UNSETTLED_MS = 300
# Pimko's picture stands this many whole world units (32 design pixels)
# left of its body: (-77 - 10) / 32, cut toward zero.
OFFSET_UNITS = -2


def start_game(p):
    """From the home screen once the credits are over, into a running jumper game."""
    p.wait(9400)
    p.tap("home_screen.centered_buttons.btn_jumper")
    p.until("jumper_screen", "alpha", "1", 3000)
    # The instruction closes itself and the game starts.
    for _ in range(100):
        if p.dump("jumper_screen")["screens"]["jumper_screen"]["state"] == "running":
            break
        p.wait(200)


class Climb:
    def __init__(self, p):
        self.p = p
        self.jumps = 0
        self.falls = 0
        self.misses = 0
        self.waits = 0
        # Jumps made before the way was clear or before Pimko stood still.
        self.impatient = 0
        # Sideways steps by the way the jump goes; a jump that fails tries the next.
        self.steps = {1: 4, -1: 4}
        self.tx = 4
        self.log = []
        self.prev_obstacles = {}
        # Letters picked up: the highest platform reached.
        self.reached = 0
        self.state()

    # -- reading the game ---------------------------------------------------
    def state(self):
        d = self.p.dump("jumper_screen")
        self.now = d["time_ms"]
        self.s = d["config"]["SCALE_RATIO"]
        self.width = d["stage"]["width"]
        self.js = d["screens"]["jumper_screen"]
        self.b2d = find(d["tree"], "b2d")
        self.pimko = find(self.b2d, "pimko")
        self.platforms = {c["index"]: c for c in self.b2d["children"] if c["name"] == "platform"}
        obstacles = {c["name"]: c for c in self.b2d["children"] if c["name"].startswith("obstacle_")}
        self.velocity = {}
        for name, o in obstacles.items():
            before = self.prev_obstacles.get(name)
            if before and self.now > before[0]:
                dt = (self.now - before[0]) / 1000
                self.velocity[name] = ((o["x"] - before[1]["x"]) / dt, (o["y"] - before[1]["y"]) / dt)
        self.prev_obstacles = {n: (self.now, o) for n, o in obstacles.items()}
        self.obstacles = obstacles
        if self.js.get("last_platform") is not None:
            self.reached = max(self.reached, self.js["last_platform"])
        return self.js

    def pimko_middle(self):
        """The middle of Pimko's body box, in the world's pixels."""
        s = self.s
        return self.pimko["x"] + (OFFSET_UNITS * 32 + 77) * s

    def still(self):
        """Stands on its feet, not moving between two looks 50 ms apart."""
        a = (self.pimko["x"], self.pimko["y"])
        self.p.wait(50)
        self.state()
        b = (self.pimko["x"], self.pimko["y"])
        return a == b and self.pimko["pose"] in ("idle", "vertical", "diagonal")

    # -- planning -----------------------------------------------------------
    def path(self, start_x, bottom, toward, next_top, next_middle):
        """Pimko's body box over time: standing, flying, then standing on
        the next platform long enough to pick the letter up and jump on."""
        s = self.s
        vx = 60 * s * self.steps[toward] * toward  # pixels a second
        vy = -1200 * s
        g = 1920 * s
        launch = DRAG_MS / 1000 + 0.04
        boxes = []
        t, landed = 0.0, None
        x, y = start_x, bottom
        while t < 4.0:
            if t >= launch and landed is None:
                f = t - launch
                x = start_x + vx * f
                y = bottom + vy * f + g * f * f / 2
                falling = vy + g * f > 0
                over = abs(x - next_middle) < 188 * s
                if falling and over and y >= next_top:
                    landed = t
                    y = next_top
                if y > bottom + 200 * s:
                    break
            elif landed is not None:
                # Once down, Pimko picks the letter up and jumps on at once.
                break
            boxes.append((t, x - 62 * s, y - 186 * s, x + 62 * s, y))
            t += 0.05
        return boxes

    def obstacle_box(self, name, o, t):
        vx, vy = self.velocity.get(name, (0, 0))
        w, h = o["width"], o["height"]
        x, y = o["x"], o["y"]
        if name == "obstacle_rocket":  # turned about its middle
            x, y = x - w / 2, y - h / 2
        x += vx * t
        if name == "obstacle_cloud":
            # Turns round about one cloud width past either end of its beam.
            beam = self.platforms.get(21)
            if beam:
                lo = beam["x"] - w + 100 * self.s - 35 * self.s
                hi = beam["x"] + 252 * self.s + w - 100 * self.s + 35 * self.s - w
                span = hi - lo
                if span > 0:
                    u = (x - lo) % (2 * span)
                    x = lo + (u if u <= span else 2 * span - u)
        y += vy * t if name != "obstacle_kite" else 0
        return (x, y, x + w, y + h)

    def clear(self):
        js = self.js
        last, nxt = self.platforms[js["last_platform"]], self.platforms[js["next_platform"]]
        s = self.s
        start_x = self.pimko_middle()
        bottom = self.pimko["y"] + 192 * s - 6 * s
        next_middle = nxt["x"] + 126 * s
        toward = 1 if next_middle > start_x else -1
        margin = 4 * s
        for (t, x0, y0, x1, y1) in self.path(start_x, bottom, toward, nxt["y"] + 2 * s, next_middle):
            for name, o in self.obstacles.items():
                ox0, oy0, ox1, oy1 = self.obstacle_box(name, o, t + 0.1)
                if ox0 < x1 + margin and x0 - margin < ox1 and oy0 < y1 + margin and y0 - margin < oy1:
                    return False
        return True

    # -- playing ------------------------------------------------------------
    def jump(self):
        js = self.js
        last_i, next_i = js["last_platform"], js["next_platform"]
        nxt = self.platforms[next_i]
        mult = int(20 * self.s)
        toward = 1 if nxt["x"] + 126 * self.s > self.pimko_middle() else -1
        self.tx = self.steps[toward]
        # Pulling to one side launches to the other; four steps up.
        dx = -toward * (40 + self.tx * mult) if self.tx else 0
        dy = 4.5 * mult
        points = js["points"]
        self.jumps += 1
        started = self.p.time_ms
        self.p.drag(PIMKO, dx, dy, DRAG_MS)
        for _ in range(80):
            self.p.wait(50)
            self.state()
            if self.js["state"] != "running":
                break
            if self.js["points"] != points or self.js["last_platform"] != last_i:
                break
            if self.pimko["pose"] != "flying" and self.still():
                break
        if self.js["state"] == "ended" and self.js["points"] > points and next_i == 32:
            self.reached = 32
        if self.js["points"] > points:
            # The pick-up sets Pimko down in the middle 50 ms later.
            self.p.wait(100)
            self.state()
        if self.js["points"] < points:
            self.falls += 1
        missed = self.js["state"] == "running" and self.js["last_platform"] == last_i
        if missed:
            self.misses += 1
            self.steps[toward] = {4: 3, 3: 2, 2: 4}[self.tx]
        self.log.append((next_i, self.tx, self.js["points"] - points, started))

    def run(self, budget_ms, goal=32):
        start = self.p.time_ms
        # Since when it has waited for Pimko to stand, and for a clear way.
        unsettled = blocked = None
        while self.js["state"] == "running" and self.p.time_ms - start < budget_ms and self.reached < goal:
            if self.js["last_platform"] is None or self.js["next_platform"] is None:
                break
            impatient = False
            if self.still():
                unsettled = None
            elif self.js["state"] != "running":
                break
            elif self.pimko["pose"] not in ("idle", "vertical", "diagonal") or not self.pimko["can_click"]:
                unsettled = None
                continue
            else:
                # On its feet but pushed along: it jumps before it is shoved off.
                unsettled = unsettled if unsettled is not None else self.p.time_ms
                if self.p.time_ms - unsettled < MAX_UNSETTLED_MS:
                    continue
                impatient = True
            if impatient or self.clear():
                blocked = None
            else:
                blocked = blocked if blocked is not None else self.p.time_ms
                if self.p.time_ms - blocked < MAX_WAIT_MS:
                    self.waits += 1
                    continue
                impatient = True
            self.impatient += impatient
            unsettled = blocked = None
            self.jump()
        return self.js
