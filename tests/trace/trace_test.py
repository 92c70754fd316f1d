#!/usr/bin/env python3
"""The outline tracer on small pictures whose right answer is known."""
import os
import re
import subprocess
import sys

TRACER, WORK = sys.argv[1], sys.argv[2]
SYMBOLS = os.path.join(WORK, "symbols")
os.makedirs(SYMBOLS, exist_ok=True)


def svg(name, w, h, body):
    with open(os.path.join(SYMBOLS, name + ".svg"), "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">%s</svg>'
                % (w, h, w, h, body))


def trace(symbol, *extra):
    r = subprocess.run([TRACER, "--assets", WORK, "--symbol", symbol, "--key", "k_" + symbol, *extra],
                       capture_output=True, text=True)
    return r


def pieces(out):
    head = re.match(r'\{"(\w+)", "(\w+)", (true|false), (\d+), (\d+), \{', out)
    assert head, out[:200]
    polys = []
    for line in out.splitlines()[1:]:
        pts = re.findall(r"\{(-?[\d.e+-]+), (-?[\d.e+-]+)\}", line)
        if pts:
            polys.append([(float(x), float(y)) for x, y in pts])
    return head.groups(), polys


def area(p):
    return sum(p[i][0] * p[(i + 1) % len(p)][1] - p[(i + 1) % len(p)][0] * p[i][1] for i in range(len(p))) / 2


def check_pieces(polys, name):
    assert polys, name + ": no pieces"
    for p in polys:
        assert 3 <= len(p) <= 8, "%s: piece of %d corners" % (name, len(p))
        assert area(p) > 0, "%s: piece wound the wrong way" % name
        for i in range(len(p)):
            a, b, c = p[i], p[(i + 1) % len(p)], p[(i + 2) % len(p)]
            turn = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0])
            assert turn > 0, "%s: piece not convex at %s" % (name, b)


failures = []


def case(name, fn):
    try:
        fn()
        print("ok   " + name)
    except AssertionError as e:
        failures.append(name)
        print("FAIL %s: %s" % (name, e))


svg("ell", 100, 100, '<path d="M0,0 H40 V60 H100 V100 H0 Z" fill="#336699"/>')
svg("ring", 100, 100, '<circle cx="50" cy="50" r="44" fill="none" stroke="#cc3300" stroke-width="12"/>')
svg("pair", 120, 40, '<rect x="0" y="0" width="40" height="40" fill="#00aa00"/>'
    '<rect x="80" y="0" width="40" height="40" fill="#00aa00"/>')
svg("wedge", 100, 50, '<path d="M0,0 L100,50 L0,50 Z" fill="#aa00aa"/>')
svg("full", 100, 100, '<rect width="100" height="100" fill="#888888"/>')
svg("speck", 60, 60, '<rect x="10" y="10" width="40" height="40" fill="#884400"/>'
    '<rect x="55" y="55" width="2" height="2" fill="#884400"/>')


def ell():
    r = trace("ell")
    assert r.returncode == 0, r.stderr
    (key, sym, mirrored, w, h), polys = pieces(r.stdout)
    assert (key, sym, mirrored, w, h) == ("k_ell", "ell", "false", "100", "100")
    check_pieces(polys, "ell")
    assert len(polys) >= 2, "an L is not convex: %d piece" % len(polys)
    total = sum(area(p) for p in polys)
    assert abs(total - 6400) < 0.03 * 6400, "area %.0f, the L has 6400" % total


def ring():
    r = trace("ring")
    assert r.returncode == 0, r.stderr
    _, polys = pieces(r.stdout)
    check_pieces(polys, "ring")
    total = sum(area(p) for p in polys)
    disc = 3.14159 * 50 * 50
    assert abs(total - disc) < 0.04 * disc, "area %.0f: the hole should be filled (disc %.0f)" % (total, disc)


def pair():
    _, polys = pieces(trace("pair").stdout)
    check_pieces(polys, "pair")
    left = [p for p in polys if max(x for x, _ in p) <= 41]
    right = [p for p in polys if min(x for x, _ in p) >= 79]
    assert left and right and len(left) + len(right) == len(polys), "each square traced on its own"


def wedge_mirrored():
    _, straight = pieces(trace("wedge").stdout)
    _, mirrored = pieces(trace("wedge", "--mirror").stdout)
    check_pieces(mirrored, "wedge mirrored")
    # The straight wedge has its tall side on the left, the mirrored one on the right.
    assert min(x for p in straight for x, _ in p) < 1 and max(x for p in straight for x, _ in p) > 98
    tall = lambda polys, at: max(50 - y for p in polys for x, y in p if abs(x - at) < 2)
    assert tall(straight, 0) > 45 and tall(mirrored, 100) > 45, "mirrored left to right"


def bounded():
    _, polys = pieces(trace("full", "--bounds", "10,5,90,80").stdout)
    check_pieces(polys, "full bounded")
    for p in polys:
        for x, y in p:
            assert 10 <= x <= 90 and 5 <= y <= 80, "corner %s outside the bounds" % ((x, y),)
    total = sum(area(p) for p in polys)
    assert abs(total - 80 * 75) < 60, "area %.0f inside bounds of 6000" % total


def speck():
    _, polys = pieces(trace("speck").stdout)
    assert all(min(x for x, _ in p) < 52 for p in polys), "a 2-pixel speck is no body"


def errors():
    r = trace("missing")
    assert r.returncode == 1 and "cannot draw" in r.stderr, (r.returncode, r.stderr)
    r = subprocess.run([TRACER, "--assets", WORK, "--symbol", "ell"], capture_output=True, text=True)
    assert r.returncode == 2, r.returncode
    r = trace("ell", "--bounds", "10,10,5,5")
    assert r.returncode == 2, r.returncode


for name, fn in [("an L cut into convex pieces", ell), ("a ring's hole is filled", ring),
                 ("separate patches", pair), ("mirrored", wedge_mirrored), ("clipped to bounds", bounded),
                 ("specks left out", speck), ("bad input", errors)]:
    case(name, fn)
sys.exit(1 if failures else 0)
