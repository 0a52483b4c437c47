#!/usr/bin/env bash
# Times moving many files of one folder to the trash from the page of the real application, from
# the confirmation to the refreshed totals on screen, and Undo (see bench/e2e-trash.mjs).
#
#   bench/e2e-trash.sh TREE FOLDER [COUNT] [BUILD_DIR]
#
# FOLDER lies in TREE and holds at least COUNT (default 1000) files of its own, e.g. the one
# bench/trash-items.py names. BUILD_DIR (default build/release) holds corvane-automation. The
# trash is the temporary data home of the run's world; the files come back with Undo.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$1
folder=$2
count=${3:-1000}
build=${4:-build/release}
automation=$(find "$build" -type f -name corvane-automation -perm -u+x 2>/dev/null | head -n 1)
[ -n "$automation" ] || { echo "no corvane-automation under $build: build it first" >&2; exit 1; }
[ -d tests/e2e/node_modules ] || (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
CORVANE_AUTOMATION_BINARY=$automation \
  xvfb-run -a -s "-screen 0 1600x1000x24" node bench/e2e-trash.mjs "$tree" "$folder" "$count"
