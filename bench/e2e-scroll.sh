#!/usr/bin/env bash
# Scrolls the results table of the real application from top to bottom and reports the time
# between its frames (see bench/e2e-scroll.mjs). The page-only frame-timing test runs the page in
# Chromium; this one measures what the user of the application sees, window drawing included.
#
#   bench/e2e-scroll.sh [FOLDER] [BUILD_DIR] [ROUNDS]
#
# FOLDER (default /usr/lib/x86_64-linux-gnu, about two thousand entries) is scanned and its rows
# scrolled; BUILD_DIR (default build/release) must hold corvane-automation; ROUNDS defaults to 3.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-/usr/lib/x86_64-linux-gnu}
build=${2:-build/release}
rounds=${3:-3}

automation=$(find "$build" -type f -name corvane-automation -perm -u+x 2>/dev/null | head -n 1)
[ -n "$automation" ] || { echo "no corvane-automation under $build: build it first" >&2; exit 1; }
[ -d tests/e2e/node_modules ] || (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)

CORVANE_AUTOMATION_BINARY=$automation \
  xvfb-run -a -s "-screen 0 1600x1000x24" node bench/e2e-scroll.mjs "$folder" "$rounds"
