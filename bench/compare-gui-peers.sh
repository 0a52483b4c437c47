#!/usr/bin/env bash
# Compares Corvane with the desktop disk-usage tools a Linux user would pick instead, Filelight,
# QDirStat and Baobab, on one tree in one run: seconds until each shows its results and until it
# goes quiet, CPU seconds, and the peaks of the proportional size (shared libraries counted once)
# and of the resident size summed over all its processes (see bench/compare-gui-peers.mjs).
# Installs the peers from Debian when they are missing.
#
#   bench/compare-gui-peers.sh [TREE] [BUILD_DIR] [ROUNDS]
#
# TREE defaults to /tmp/trees/t1m (made with ../shared/bench/make-tree.py --entries 1000000 when
# missing); BUILD_DIR (default build/release) must hold corvane-automation; ROUNDS defaults to 3.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-/tmp/trees/t1m}
build=${2:-build/release}
rounds=${3:-3}
make_tree=${MAKE_TREE:-../shared/bench/make-tree.py}

scripts/install-packages.sh filelight qdirstat baobab xvfb dbus

automation=$(find "$build" -type f -name corvane-automation -perm -u+x 2>/dev/null | head -n 1)
[ -n "$automation" ] || { echo "no corvane-automation under $build: build it first (see bench/e2e-scan.sh)" >&2; exit 1; }
if [ ! -e "$tree" ]; then
  [ -f "$make_tree" ] || { echo "no tree at $tree and no make-tree.py at $make_tree" >&2; exit 1; }
  python3 "$make_tree" "$tree" --entries 1000000
fi
[ -d tests/e2e/node_modules ] || (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)

CORVANE_AUTOMATION_BINARY=$automation \
  xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- node bench/compare-gui-peers.mjs "$tree" "$rounds"
