#!/usr/bin/env bash
# Installs what is missing, builds the application (and its page) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_WITH_BENCH=OFF
cmake --build build/release
exec build/release/desktop/corvane
