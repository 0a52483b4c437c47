#!/usr/bin/env bash
# Scans the same large tree ten times in the real application, one scan after another, and
# reports the program's resident size after each; then times the refresh of one folder.
#
#   bench/e2e-memory.sh [TREE] [BUILD_DIR] [FOLDER]
#
# TREE defaults to /tmp/t1m (made as in bench/e2e-scan.sh when missing). BUILD_DIR (default
# build/release) must hold corvane-automation. FOLDER is a folder below TREE to refresh, by its
# path relative to TREE (default: a folder of about a thousand entries in make-tree.py's tree).
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-/tmp/t1m}
build=${2:-build/release}
folder=${3:-dir0_1/dir1_0/dir2_1/dir3_3/dir4_2}
make_tree=${MAKE_TREE:-../shared/bench/make-tree.py}

automation=$(find "$build" -type f -name corvane-automation -perm -u+x 2>/dev/null | head -n 1)
[ -n "$automation" ] || { echo "no corvane-automation under $build: build it first" >&2; exit 1; }
if [ ! -e "$tree" ]; then
  [ -f "$make_tree" ] || { echo "no tree at $tree and no make-tree.py at $make_tree" >&2; exit 1; }
  python3 "$make_tree" "$tree" --entries 1000000
fi
[ -d tests/e2e/node_modules ] || (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)

CORVANE_AUTOMATION_BINARY=$automation \
  xvfb-run -a -s "-screen 0 1600x1000x24" node bench/e2e-memory.mjs "$tree" "$folder"
