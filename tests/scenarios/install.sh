#!/usr/bin/env bash
# The installed game: `cmake --install` into a prefix, the prefix copied
# somewhere else, and the copy plays through the credits to the home screen,
# finding every asset beside its own binary (games/, as Debian puts games)
# and nothing in the build folder. The menu entry, the AppStream data and
# the icons pass their validators.
set -euo pipefail
BIN="$1"
WORK="$2"
BUILD="$(dirname "$BIN")"
rm -rf "$WORK"
mkdir -p "$WORK"
cmake --install "$BUILD" --prefix "$WORK/prefix" >"$WORK/install.log"
cp -a "$WORK/prefix" "$WORK/moved"
rm -rf "$WORK/prefix"
P="$WORK/moved"

# The build's asset folder is not compiled into the program (a debug build
# still names the build folder in its debug information, which is harmless).
if grep -q -F "$BUILD/assets" "$P/games/pimko"; then echo "games/pimko names the build's assets $BUILD/assets"; exit 1; fi

printf 'wait 9400\ndump %s\nwait 1600\nscreenshot %s\n' "$WORK/home.json" "$WORK/home.png" |
  SDL_AUDIODRIVER=dummy "$P/games/pimko" --headless --script - --data-dir "$WORK/data" --clock 2026-12-23T12:00:00 \
    2>"$WORK/stderr" || { cat "$WORK/stderr"; exit 1; }

# A binary with no assets beside it names every place it looked in.
mkdir -p "$WORK/lone/bin"
cp "$P/games/pimko" "$WORK/lone/bin/"
status=0
"$WORK/lone/bin/pimko" --headless --script - </dev/null 2>"$WORK/lone.err" || status=$?
[ "$status" -eq 1 ] || { echo "a binary without assets exits $status, not 1"; exit 1; }
for place in "$WORK/lone/bin/assets" "$WORK/lone/share/pimko"; do
  grep -q -F "$place" "$WORK/lone.err" || { echo "not named: $place"; cat "$WORK/lone.err"; exit 1; }
done

desktop-file-validate "$P/share/applications/org.pimkostudio.pimko.desktop"
appstreamcli validate --no-net --pedantic "$P/share/metainfo/org.pimkostudio.pimko.metainfo.xml" >"$WORK/appstream.log" ||
  { cat "$WORK/appstream.log"; exit 1; }

python3 - "$WORK" "$P" "$(dirname "$0")/../../assets" <<'PY'
import configparser, gzip, json, os, re, struct, subprocess, sys, xml.etree.ElementTree as ET
work, p, src = sys.argv[1:]
home = json.load(open(f"{work}/home.json"))
assert home["app"]["current"] == "home_screen", home["app"]
assert home["screens"]["home_screen"]["state"] == "menu", home["screens"]["home_screen"]
assert os.path.getsize(f"{work}/home.png") > 10000

# The whole asset folder came along: every symbol of the source tree.
want = set(os.listdir(f"{src}/symbols"))
have = set(os.listdir(f"{p}/share/pimko/symbols"))
assert want <= have, sorted(want - have)
for f in ("Comfortaa-Bold.ttf", "Comfortaa-LICENSE.txt", "Andika-Bold.ttf", "Andika-LICENSE.txt"):
    assert os.path.getsize(f"{p}/share/pimko/fonts/{f}") > 1000, f
assert [f for f in os.listdir(f"{p}/share/pimko/sounds") if f.startswith(".")] == []

# Icons at the theme's sizes, each a PNG of its own size, and a scalable one.
for size in (16, 22, 24, 32, 48, 64, 128, 256, 512):
    with open(f"{p}/share/icons/hicolor/{size}x{size}/apps/org.pimkostudio.pimko.png", "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", size
    assert struct.unpack(">II", head[16:24]) == (size, size), (size, struct.unpack(">II", head[16:24]))
ET.parse(f"{p}/share/icons/hicolor/scalable/apps/org.pimkostudio.pimko.svg")

# The menu entry starts the program where it was installed (the prefix
# before the move), under its icon, in both languages.
d = configparser.ConfigParser(interpolation=None)
d.optionxform = str
d.read(f"{p}/share/applications/org.pimkostudio.pimko.desktop", encoding="utf-8")
e = d["Desktop Entry"]
assert e["Exec"] == f"{work}/prefix/games/pimko", e["Exec"]
assert os.access(f"{p}/games/pimko", os.X_OK)
assert e["Icon"] == "org.pimkostudio.pimko"
assert set(e["Categories"].strip(";").split(";")) >= {"Game", "KidsGame", "Education"}
for key in ("Name", "Comment"):
    assert e[key] and e[f"{key}[pl]"], key

m = ET.parse(f"{p}/share/metainfo/org.pimkostudio.pimko.metainfo.xml").getroot()
lang = "{http://www.w3.org/XML/1998/namespace}lang"
assert {s.get(lang) for s in m.findall("summary")} == {None, "pl"}
assert {x.get(lang) for x in m.find("description")} == {None, "pl"}
assert m.find("content_rating").get("type") == "oars-1.1"
assert m.find("screenshots/screenshot/image") is not None and m.find("project_license").text
assert m.find("releases/release").get("version")

# The manual page, compressed, tells every option the program takes; the changelog.
with gzip.open(f"{p}/share/man/man6/pimko.6.gz", "rt") as f:
    man = f.read()
assert man.startswith(".TH PIMKO 6 ")
usage = subprocess.run([f"{p}/games/pimko", "--help"], capture_output=True, text=True, check=True).stdout
options = set(re.findall(r"^\s+(--[a-z-]+)", usage, re.M)) | set(re.findall(r", (--[a-z-]+)", usage))
assert len(options) > 10, usage
untold = sorted(o for o in options if o not in man.replace("\\-", "-"))
assert not untold, f"not in the manual page: {untold}"
with gzip.open(f"{p}/share/doc/pimko/changelog.Debian.gz", "rt") as f:
    assert f.readline().startswith("pimko (")
print("installed and moved: home screen reached, every asset found")
PY
