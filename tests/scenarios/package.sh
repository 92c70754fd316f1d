#!/usr/bin/env bash
# The Debian package: built by cpack, it holds the program, its whole asset
# folder, the menu entry, the AppStream data and the icons; its dependencies
# are real packages found from the binary's libraries; unpacked into a
# throwaway root, the program there plays to the home screen.
set -euo pipefail
BIN="$1"
WORK="$2"
BUILD="$(dirname "$BIN")"
rm -rf "$WORK"
mkdir -p "$WORK"
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK" >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; exit 1; }
DEB=$(ls "$WORK"/pimko_*.deb)
dpkg-deb -c "$DEB" | awk '{print $6}' >"$WORK/contents"
dpkg-deb -f "$DEB" Depends >"$WORK/depends"

python3 - "$WORK" "$(dirname "$0")/../../assets" <<'PY'
import os, re, subprocess, sys
work, src = sys.argv[1:]
files = {l.strip().lstrip(".") for l in open(f"{work}/contents")}
want = {"/usr/bin/pimko",
        "/usr/share/applications/org.pimkostudio.pimko.desktop",
        "/usr/share/metainfo/org.pimkostudio.pimko.metainfo.xml",
        "/usr/share/icons/hicolor/scalable/apps/org.pimkostudio.pimko.svg",
        "/usr/share/doc/pimko/copyright",
        "/usr/share/pimko/fonts/Comfortaa-Bold.ttf", "/usr/share/pimko/fonts/Comfortaa-LICENSE.txt",
        "/usr/share/pimko/fonts/Andika-Bold.ttf", "/usr/share/pimko/fonts/Andika-LICENSE.txt"}
want |= {f"/usr/share/icons/hicolor/{s}x{s}/apps/org.pimkostudio.pimko.png" for s in (16, 22, 24, 32, 48, 64, 128, 256, 512)}
want |= {f"/usr/share/pimko/symbols/{f}" for f in os.listdir(f"{src}/symbols")}
missing = sorted(want - files)
assert not missing, missing
assert any(f.startswith("/usr/share/pimko/sounds/") and f.endswith((".wav", ".ogg")) for f in files)
# Nothing of the build's own bookkeeping, nothing outside /usr.
stray = sorted(f for f in files if "/." in f or not (f.startswith("/usr/") or f in ("/", "/usr")))
assert not stray, stray

# Depends: package names as dpkg knows them, the SDL libraries among them.
depends = open(f"{work}/depends").read().strip()
names = [re.match(r"\s*([a-z0-9][a-z0-9+.-]+)", d).group(1) for d in depends.split(",")]
for lib in ("libsdl2-2.0-0", "libsdl2-image-2.0-0", "libsdl2-ttf-2.0-0", "libsdl2-mixer-2.0-0", "libc6"):
    assert lib in names, (lib, depends)
for n in names:
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", n], capture_output=True, text=True)
    assert r.returncode == 0 and "installed" in r.stdout, (n, r.stdout, r.stderr)
print("package:", len(files), "entries; Depends:", depends)
PY

# Unpacked into a throwaway root, the packaged program runs on its own files.
dpkg -x "$DEB" "$WORK/root"
printf 'wait 9400\ndump %s\n' "$WORK/home.json" |
  SDL_AUDIODRIVER=dummy "$WORK/root/usr/bin/pimko" --headless --script - --data-dir "$WORK/data" \
    2>"$WORK/stderr" || { cat "$WORK/stderr"; exit 1; }
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["app"]["current"] == "home_screen", d["app"]
print("unpacked package: home screen reached")' "$WORK/home.json"
