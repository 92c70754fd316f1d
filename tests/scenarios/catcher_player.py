"""A player of the catcher game that looks at the driver's dump.

Each turn it reads where the bowl and the falling items are and drags the
bowl: under the right item that will reach the rim first, placed so that
no wrong item falls in with it; with `dodge` it keeps the bowl clear of
every item instead.
"""
import sys

from pimko_driver import Pimko, find

# The bowl on its canvas, in design pixels: its opening at the rim and its
# inner bottom, where a catch counts.
RIM_Y, OPEN_L, OPEN_R = 214, 59, 237
BOTTOM_L, BOTTOM_R = 74, 225
TURN_MS = 66
STORE_KEY = "catcher"


# The catalogue's picture sizes, in design pixels.
SIZES = {"banana": (132, 88), "butter": (96, 80), "cucumber": (140, 56), "egg": (70, 62), "eggplant": (134, 50),
         "grapefruit": (78, 76), "ham": (110, 80), "icecream": (62, 128), "kiwi": (74, 58), "onion": (88, 62),
         "orange": (76, 76), "salt": (32, 84), "shoe": (92, 145), "spoon": (80, 118), "tomato": (80, 74)}


def items(tree, scale):
    """The falling items: top-left corner, size (the bounds as drawn, at
    least the catalogue size) and whether each is a right one."""
    b2d = find(tree, "b2d")
    out = []
    for c in b2d["children"] if b2d else []:
        w, h = SIZES[c["name"]]
        out.append(dict(x=c["x"], y=c["y"], w=max(c["width"], w * scale), h=max(c["height"], h * scale), ok=c["ok"]))
    return out


class Player:
    def __init__(self, p, width, dodge=False):
        self.p = p
        self.width = width
        self.scale = width / 1280
        self.dodge = dodge
        self.bowl_y = None

    def state(self):
        # Only the falling items' part of the tree: the bowl keeps its height.
        d = self.p.dump("catcher_screen.b2d")
        screen = d["screens"]["catcher_screen"]
        if self.bowl_y is None:
            self.bowl_y = find(self.p.dump("catcher_screen")["tree"], "bowl")["y"]
        return d, screen, {"children": [d["tree"]]}

    def bowl(self, screen):
        return {"x": screen["bowl_x"], "y": self.bowl_y}

    def drag_to(self, bowl, x):
        """Presses on the cook's canvas, moves the bowl to x and lets go."""
        x = max(0.0, min(self.width - 300 * self.scale, x))
        if abs(x - bowl["x"]) < 1:
            return
        gx, gy = bowl["x"] + 150 * self.scale, bowl["y"] + 120 * self.scale
        self.p.down(gx, gy)
        self.p.move(gx + (x - bowl["x"]), gy)
        self.p.up(gx + (x - bowl["x"]), gy)

    def choose(self, bowl, falling):
        s = self.scale
        rim = bowl["y"] + RIM_Y * s
        # What must not meet the bowl: anything not yet below it.
        above = [i for i in falling if i["y"] < bowl["y"] + 290 * s]
        avoid = above if self.dodge else [i for i in above if not i["ok"]]
        wanted = [] if self.dodge else [i for i in falling if i["ok"] and i["y"] + i["h"] < rim + 4 * s]
        # An item already inside the bowl: hold still until it has landed.
        if not self.dodge:
            for i in falling:
                inside = bowl["x"] + OPEN_L * s <= i["x"] and i["x"] + i["w"] <= bowl["x"] + OPEN_R * s
                if i["ok"] and inside and bowl["y"] + 290 * s > i["y"] + i["h"] >= rim - 2 * s:
                    return bowl["x"]

        def soon(i):
            # Weight by how near the item is to the rim: the next to arrive counts most.
            return 1 / (1 + max(0.0, rim - (i["y"] + i["h"])) / (40 * s))

        def score(bx):
            v = 0.0
            for i in wanted:
                if bx + (BOTTOM_L + 4) * s <= i["x"] and i["x"] + i["w"] <= bx + (BOTTOM_R - 4) * s:
                    v += soon(i)
            for i in avoid:
                if i["x"] + i["w"] > bx + (OPEN_L - 12) * s and i["x"] < bx + (OPEN_R + 12) * s:
                    v -= 1000 * soon(i)
            return v - abs(bx - bowl["x"]) * 1e-6

        # The places for the bowl's left edge, 4 px apart.
        lo, hi = 0.0, self.width - 300 * s
        options = [lo + k * 4 for k in range(int((hi - lo) / 4) + 1)] + [hi]
        return max(options, key=score)

    def play(self, limit_ms=70000):
        start = self.p.time_ms
        while self.p.time_ms - start < limit_ms:
            d, screen, tree = self.state()
            if screen["state"] != "running":
                return d
            bowl = self.bowl(screen)
            self.drag_to(bowl, self.choose(bowl, items(tree, self.scale)))
            self.p.wait(TURN_MS)
        raise AssertionError("the game did not end")


def to_game(p):
    p.tap("home_screen.centered_buttons.btn_catcher")
    p.until("catcher_screen", "alpha", 1, 3000)
    # The count: 3, 2, 1, then the popup goes and the game starts.
    for _ in range(200):
        if p.dump("catcher_screen")["screens"]["catcher_screen"]["state"] == "running":
            return
        p.wait(100)
    raise AssertionError("the game never started")


def close_end_popup(p, store_before, added, out):
    for _ in range(100):
        d = p.dump("popup")
        if d["popup"]["text"] and d["popup"]["busy"] is False and find(d["tree"], "inner")["label"] == "zjazd":
            break
        p.wait(100)
    assert d["popup"]["text"].startswith("BRAWO, GRA ZAKOŃCZONA!"), d["popup"]
    assert abs(d["store"][STORE_KEY] - (store_before + added)) < 1e-9, (d["store"], store_before, added)
    p.screenshot(out)
    p.tap("popup.inner.close")
    p.wait(4000)
    d = p.dump("home_screen.centered_buttons.btn_catcher")
    assert d["app"]["current"] == "home_screen", d["app"]
    return d


def ring(tree):
    """The catcher button's ring, as the home menu shows it."""
    stack = [tree]
    while stack:
        n = stack.pop()
        if "percent" in n:
            return n["percent"]
        stack.extend(n.get("children") or [])
    raise AssertionError("no ring on the catcher button")


def main():
    binary, work = sys.argv[1], sys.argv[2]
    for w, h in ((1280, 720), (800, 480), (2400, 1080)):
        tag = f"{w}x{h}"
        with Pimko(binary, data_dir=f"{work}/{tag}", size=(w, h), clock="2026-12-23T12:00:00", seed=6) as p:
            p.wait(9400)
            store = p.dump("home_screen")["store"].get(STORE_KEY, 0)
            to_game(p)
            started = p.time_ms
            # The driver's own drag takes the bowl by its middle.
            x0 = p.dump("catcher_screen")["screens"]["catcher_screen"]["bowl_x"]
            p.drag("catcher_screen.bowl", -100, 0, 100)
            x1 = p.dump("catcher_screen")["screens"]["catcher_screen"]["bowl_x"]
            assert abs(x1 - (x0 - 100)) < 1e-6, (x0, x1)
            p.wait(3000)
            p.screenshot(f"{work}/{tag}-running.png")
            end = Player(p, w).play()
            took = end["time_ms"] - started
            screen = end["screens"]["catcher_screen"]
            assert screen["state"] == "ended", screen
            assert took < 60000, f"{tag}: no win before the time was up ({took} ms)"
            log = [e for e in end["sound"]["log"] if e["action"] == "play"]
            assert any(e["group"] == "app" and e["id"] == "win" for e in log), "no win sound"
            assert not any(e["id"] == "end" for e in log), "the time-out sound played on a win"
            home = close_end_popup(p, store, 0.15, f"{work}/{tag}-won.png")
            assert abs(ring(home["tree"]) - (store + 0.15)) < 1e-3, ring(home["tree"])
            oks = sum(1 for e in log if e["id"] == "ok")
            wrongs = sum(1 for e in log if e["id"] == "wrong")
            print(f"{tag}: won in {took / 1000:.1f} s ({oks} right, {wrongs} wrong caught)")

            # The second game: the bowl kept clear of everything until the time is out.
            store = home["store"][STORE_KEY]
            to_game(p)
            started = p.time_ms
            end = Player(p, w, dodge=True).play()
            took = end["time_ms"] - started
            assert end["screens"]["catcher_screen"]["state"] == "ended"
            assert 59900 <= took <= 60100, f"{tag}: the time-out came at {took} ms"
            log = [e for e in end["sound"]["log"] if e["action"] == "play" and e["t"] >= started]
            assert any(e["group"] == "catcher" and e["id"] == "end" for e in log), "no time-up sound"
            assert not any(e["id"] in ("ok", "wrong", "win") for e in log), "something was caught"
            home = close_end_popup(p, store, 0.02, f"{work}/{tag}-timeout.png")
            assert abs(ring(home["tree"]) - (store + 0.02)) < 1e-3, ring(home["tree"])
            print(f"{tag}: timed out, +0.02")
            assert p.quit() == 0


if __name__ == "__main__":
    main()
