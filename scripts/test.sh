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
ctest --test-dir build/debug --output-on-failure
