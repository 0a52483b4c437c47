#!/usr/bin/env bash
# Cross-builds the Windows programs into build/windows/ with Debian's mingw-w64: the engine, the
# backend (without the window), their tests and corvane-cli.exe, each one statically linked file.
# The tests run under wine: ctest --test-dir build/windows (scripts/test.sh does).
# Usage: scripts/build-windows.sh [BUILD_DIR] (default build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/windows}

# Compilers, GoogleTest's sources, RapidJSON's headers and wine for the tests.
scripts/install-packages.sh cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64 googletest rapidjson-dev \
  wine64 wine

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCORVANE_WITH_SHELL=OFF -DCORVANE_WITH_BENCH=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
