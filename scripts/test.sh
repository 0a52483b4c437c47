#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the engine and backend under ASan+UBSan
# and under TSan, then the full debug build (application, page, browser and end-to-end tests).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

build build/asan -DCORVANE_SANITIZE=address -DCORVANE_WITH_SHELL=OFF -DCORVANE_WITH_BENCH=OFF
ctest --test-dir build/asan --output-on-failure -j "$jobs"

build build/tsan -DCORVANE_SANITIZE=thread -DCORVANE_WITH_SHELL=OFF -DCORVANE_WITH_BENCH=OFF
ctest --test-dir build/tsan --output-on-failure -j "$jobs"

build build/debug
# The full suite's own count closes the output, after ctest's lists of skipped or failed tests.
status=0
ctest --test-dir build/debug --output-on-failure | tee build/debug/ctest-summary.log || status=$?
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' build/debug/ctest-summary.log | tail -n 1)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
if [ -n "$summary" ]; then
  echo "$((total - failed)) passed, $failed failed"
else
  echo "0 passed, 1 failed"
  status=1
fi
exit "$status"
