#!/usr/bin/env bash
# The web build in headless Chromium (page.test.mjs): played by touch, offline
# from the service worker, the back button, tabs, the store in IndexedDB.
# playwright-core comes from npm at the version package-lock.json pins and
# drives the system's chromium. Screenshots are left in WORK_DIR.
# Usage: bash tests/web/browser.sh NATIVE_PIMKO WEB_BUILD_DIR WORK_DIR
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
WEB="$(cd "$2" && pwd)"
WORK="$3"
mkdir -p "$WORK"
# Installed unless the locked version is there already.
if ! (cd "$HERE" && node -e "const l = require('./package-lock.json').packages['node_modules/playwright-core'];
    process.exit(require('./node_modules/playwright-core/package.json').version === l.version ? 0 : 1)") 2>/dev/null; then
  npm ci --prefix "$HERE" --no-audit --no-fund --loglevel=error >&2
fi
PIMKO_WEB_DIR="$WEB" PIMKO_WEB_OUT="$WORK" node --test --test-reporter=spec "$HERE/page.test.mjs"
