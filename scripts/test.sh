#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the engine and backend under ASan+UBSan
# and under TSan, the Windows build under wine, then the full debug build (application, page,
# browser and end-to-end tests).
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

# ctest's closing count in a log as "PASSED FAILED"; "0 1" when the log holds none.
counts() {
  local line total failed
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$1" 2>/dev/null | tail -n 1) || true
  [ -n "$line" ] || { echo "0 1"; return; }
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  echo "$((total - failed)) $failed"
}

# The Windows build: cross-built with mingw-w64, its test programs run under wine one at a time
# (two wine programs at once have run out of time), then corvane-cli.exe's totals against the
# Linux program's on the same files. It runs before the full suite, whose count closes the output,
# and counts in it: a failure here fails the run.
windows_passed=0 windows_failed=0
if JOBS=$jobs scripts/build-windows.sh build/windows; then
  ctest --test-dir build/windows --output-on-failure -j 1 | tee build/windows/ctest-summary.log || true
  read -r windows_passed windows_failed <<<"$(counts build/windows/ctest-summary.log)"
  if scripts/compare-windows-totals.sh build/debug/cli/corvane-cli build/windows/cli/corvane-cli.exe; then
    windows_passed=$((windows_passed + 1))
  else
    windows_failed=$((windows_failed + 1))
  fi
else
  echo "The Windows build failed" >&2
  windows_failed=1
fi

# The full suite's own count closes the output, after ctest's lists of skipped or failed tests.
ctest --test-dir build/debug --output-on-failure | tee build/debug/ctest-summary.log || true
read -r passed failed <<<"$(counts build/debug/ctest-summary.log)"
failed=$((failed + windows_failed))
echo "$((passed + windows_passed)) passed, $failed failed"
[ "$failed" = 0 ]
