#!/usr/bin/env bash
# Scans a large tree in the real application and compares it with corvane-cli on the same tree:
# the ratio of the times, the CPU per million events of each process and the memory of every
# process (see bench/e2e-scan.mjs for what is printed).
#
#   bench/e2e-scan.sh [TREE] [BUILD_DIR] [ROUNDS]
#
# ROUNDS (default 5) application scans, each between two command-line scans. TREE defaults to
# /tmp/trees/t1m; when it does not exist it is made first with a million entries by
# make-tree.py (MAKE_TREE, default ../shared/bench/make-tree.py beside the repository).
# BUILD_DIR (default build/release) must hold corvane-automation and corvane-cli, e.g.
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release -j2
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-/tmp/trees/t1m}
build=${2:-build/release}
rounds=${3:-5}
make_tree=${MAKE_TREE:-../shared/bench/make-tree.py}

find_binary() { # name
  local found
  found=$(find "$build" -type f -name "$1" -perm -u+x 2>/dev/null | head -n 1)
  [ -n "$found" ] || { echo "no $1 under $build: build it first (see the top of $0)" >&2; exit 1; }
  echo "$found"
}
automation=$(find_binary corvane-automation)
cli=$(find_binary corvane-cli)

if [ ! -e "$tree" ]; then
  [ -f "$make_tree" ] || { echo "no tree at $tree and no make-tree.py at $make_tree" >&2; exit 1; }
  python3 "$make_tree" "$tree" --entries 1000000
fi
[ -d tests/e2e/node_modules ] || (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)

CORVANE_AUTOMATION_BINARY=$automation \
  xvfb-run -a -s "-screen 0 1600x1000x24" node bench/e2e-scan.mjs "$tree" "$cli" "$rounds"
