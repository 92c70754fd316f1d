#!/usr/bin/env bash
# The web build's download (what the service worker keeps): each file raw and gzipped (gzip -9, as a server
# compresses it), the total, and what the data holds by kind.
# Usage: bench/web_sizes.sh [WEB_BUILD_DIR]   (default build/web)
set -euo pipefail
DIR="${1:-$(cd "$(dirname "$0")/.." && pwd)/build/web}"
[ -f "$DIR/pimko.wasm" ] || { echo "no web build in $DIR (scripts/build web)" >&2; exit 1; }
kb() { awk -v b="$1" 'BEGIN { printf "%9.1f KB", b / 1024 }'; }
printf '%-28s %12s %12s\n' file raw gzipped
total=0 ztotal=0
cd "$DIR"
for f in pimko.wasm pimko.js pimko.data index.html sw.js manifest.webmanifest icons/*; do
  [ -f "$DIR/$f" ] || continue
  raw=$(stat -c %s "$DIR/$f")
  z=$(gzip -9 -c "$DIR/$f" | wc -c)
  total=$((total + raw)) ztotal=$((ztotal + z))
  printf '%-28s %12s %12s\n' "$f" "$(kb "$raw")" "$(kb "$z")"
done
printf '%-28s %12s %12s\n' total "$(kb "$total")" "$(kb "$ztotal")"
echo
echo "in pimko.data (raw):"
for d in symbols sounds fonts icon; do
  [ -d "$DIR/assets/$d" ] && printf '  %-26s %12s\n' "$d" "$(kb "$(du -sb --exclude='.*' "$DIR/assets/$d" | cut -f1)")"
done
if [ -d "$DIR/wav" ]; then
  printf '  %-26s %12s\n' "(the sounds as WAV)" "$(kb "$(du -sb "$DIR/wav" | cut -f1)")"
fi
