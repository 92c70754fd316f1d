"""A small player of the memory game, through the driver's interactive mode.

It looks only at cards lying face up: a letter is known once its card has
been seen turned, and the player turns pairs it remembers first.
"""
import random

from pimko_driver import Pimko, find

FINISHED = "BRAWO, GRA ZAKOŃCZONA!\nPAMIĘTAJ, ŻE MOŻESZ BAWIĆ SIĘ DALEJ!"
POINT_SCALE = [(0, 25, 0.02), (26, 50, 0.04), (51, 75, 0.07), (76, 100, 0.15)]
HOLDER = "memory_screen.holder"
TURN_MS = 400        # a tap and the turn face up
TURN_BACK_MS = 1000  # a wrong pair: half a second up, then the turn down


def increment(points):
    percent = int(points / 100 * 100 + 0.5)
    for lo, hi, add in POINT_SCALE:
        if lo <= percent <= hi:
            return add
    return POINT_SCALE[0][2]


class Player:
    def __init__(self, p):
        self.p = p

    def board(self):
        d = self.p.dump(HOLDER)
        return d, d["tree"]["children"], d["screens"]["memory_screen"]

    def state(self):
        return self.p.dump(HOLDER)["screens"]["memory_screen"]["state"]

    def wait_for(self, state, ms):
        for _ in range(ms // 250):
            if self.state() == state:
                return
            self.p.wait(250)
        assert self.state() == state, (state, self.state())

    def enter(self):
        """From the night's home menu into a running game; the time it started."""
        self.p.tap("home_screen.centered_buttons.btn_memory")
        self.wait_for("running", 10000)
        return self.p.time_ms

    def turn(self, name):
        self.p.tap(f"{HOLDER}.{name}")
        self.p.wait(TURN_MS)

    def face_up(self, name):
        """The card's letter, read only while it lies face up."""
        _, cards, _ = self.board()
        card = next(c for c in cards if c["name"] == name)
        assert card["clicked"] or card["guessed"], card
        return card["letter"]

    def play_remembering(self, screenshot=None):
        """Turns pairs until the game ends; answers the screen's state then."""
        seen = {}  # card name -> letter seen face up
        moves = 0
        while True:
            d, cards, screen = self.board()
            if screen["state"] != "running":
                return screen
            open_cards = [c["name"] for c in cards if not c["guessed"]]
            for name in list(seen):
                if name not in open_cards:
                    del seen[name]
            by_letter = {}
            for name, letter in seen.items():
                by_letter.setdefault(letter, []).append(name)
            known = next((names for names in by_letter.values() if len(names) == 2), None)
            if known:
                self.turn(known[0])
                self.turn(known[1])
                continue
            unseen = [n for n in open_cards if n not in seen]
            first = unseen[0]
            self.turn(first)
            seen[first] = self.face_up(first)
            match = next((n for n, l in seen.items() if l == seen[first] and n != first), None)
            if match:
                self.turn(match)
                continue
            second = unseen[1]
            self.turn(second)
            seen[second] = self.face_up(second)
            moves += 1
            if screenshot and moves == 4:
                self.p.screenshot(screenshot)
            if seen[second] != seen[first]:
                self.p.wait(TURN_BACK_MS)

    def play_randomly(self, rng):
        """Turns two random cards at a time until the game ends."""
        while True:
            d, cards, screen = self.board()
            if screen["state"] != "running":
                return screen
            down = [c["name"] for c in cards if not c["guessed"] and not c["clicked"]]
            a, b = rng.sample(down, 2)
            self.turn(a)
            self.turn(b)
            self.p.wait(TURN_BACK_MS)

    def close_outro(self):
        self.p.until("popup.inner", "frame", 16, 3000)
        d = self.p.dump(HOLDER)
        assert d["popup"]["text"] == FINISHED, d["popup"]
        self.p.tap("popup.inner.close")
        self.p.wait(2000)
        d = self.p.dump("home_screen.centered_buttons.btn_memory")
        assert d["app"]["current"] == "home_screen", d["app"]
        # The memory ring has animated to the stored value.
        self.p.wait(3000)
        d = self.p.dump("home_screen.centered_buttons.btn_memory")
        return d["store"]["memory"], d["tree"]["percent"]
