#!/usr/bin/env bash
# The Debian package: built by cpack, it holds the program (in /usr/games),
# its whole asset folder, the menu entry, the AppStream data, the icons, the
# manual page, the changelog and the copyright; its dependencies are real
# packages found from the binary's libraries; lintian finds no error and no
# warning but those the README explains, and the binary is hardened;
# unpacked into a throwaway root, the program there plays to the home screen.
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
dpkg-deb -f "$DEB" Version >"$WORK/version"
dpkg -x "$DEB" "$WORK/root"
zcat "$WORK/root/usr/share/doc/pimko/changelog.Debian.gz" >"$WORK/changelog"
dpkg-parsechangelog -l "$WORK/changelog" -S Version >"$WORK/changelog-version"
# -I: the hardening remarks are informational.
lintian -I --pedantic --fail-on none "$DEB" >"$WORK/lintian" 2>"$WORK/lintian.err" ||
  { cat "$WORK/lintian" "$WORK/lintian.err"; exit 1; }

# A build without the hardening flags (debug, sanitizers) is packaged too, but not hardened.
HARDENED=$(grep -q '^PIMKO_HARDENED:INTERNAL=ON$' "$BUILD/CMakeCache.txt" && echo yes || echo no)

python3 - "$WORK" "$(dirname "$0")/../.." "$HARDENED" <<'PY'
import configparser, os, re, subprocess, sys
work, top, hardened = sys.argv[1:]
src = f"{top}/assets"
files = {l.strip().lstrip(".") for l in open(f"{work}/contents")}
want = {"/usr/games/pimko", "/usr/share/man/man6/pimko.6.gz", "/usr/share/doc/pimko/changelog.Debian.gz",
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

# The menu entry starts the packaged program; the changelog's latest entry is this version.
d = configparser.ConfigParser(interpolation=None)
d.optionxform = str
d.read(f"{work}/root/usr/share/applications/org.pimkostudio.pimko.desktop", encoding="utf-8")
assert d["Desktop Entry"]["Exec"] == "/usr/games/pimko", d["Desktop Entry"]["Exec"]
version = open(f"{work}/version").read().strip()
assert open(f"{work}/changelog-version").read().strip() == version, version

# Lintian: no error, no warning but those the README explains under
# "Installing", no hardening remark.
readme = open(f"{top}/README.md", encoding="utf-8").read()
section = readme[readme.index("## Installing"):]
section = section[:section.index("\n## ", 1)]
explained = set(re.findall(r"^- `([a-z0-9-]+)`:", section, re.M))
assert explained, "the README explains no lintian tag"
tags = [l.split(": ", 2) for l in open(f"{work}/lintian") if re.match(r"[EWI]: ", l)]
faults = [": ".join(t).strip() for t in tags
          if t[0] in ("E", "W") and t[2].split()[0] not in explained
          or t[0] == "I" and t[2].startswith("hardening-") and hardened == "yes"]
assert not faults, "lintian:\n" + "\n".join(faults)
print("package:", version, len(files), "entries; hardened:", hardened, "; Depends:", depends, "; lintian:",
      sorted({t[2].split()[0] for t in tags if t[0] in "EW"}) or "clean")
PY

# Unpacked into a throwaway root, the packaged program runs on its own files.
printf 'wait 9400\ndump %s\n' "$WORK/home.json" |
  SDL_AUDIODRIVER=dummy "$WORK/root/usr/games/pimko" --headless --script - --data-dir "$WORK/data" \
    2>"$WORK/stderr" || { cat "$WORK/stderr"; exit 1; }
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["app"]["current"] == "home_screen", d["app"]
print("unpacked package: home screen reached")' "$WORK/home.json"
