#!/usr/bin/env bash
# Installs everything the build, the application and the tests need on Debian 12, then the page's
# npm packages. Safe to run again: apt is skipped when every package is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev clang
  rapidjson-dev libbrotli-dev libzstd-dev libblkid-dev libglib2.0-dev libgtk-4-dev libwebkitgtk-6.0-dev
  librsvg2-bin
  # the application at run time and its tests
  xvfb xauth xdotool x11-utils imagemagick dbus dbus-x11 webkit2gtk-driver chromium
  # installing and packaging, and their checks
  desktop-file-utils appstream lintian dpkg-dev fakeroot file man-db
  # benchmarks: peers and timing
  ncdu gdu hyperfine time python3
  # fuzzing the dispatcher by hand (tests/fuzz/dispatcher)
  afl++
)

scripts/install-packages.sh "${packages[@]}"

if ! command -v node >/dev/null || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "Node.js 20 or later is required for the page build (found: $(node -v 2>/dev/null || echo none))" >&2
  exit 1
fi
for dir in ui tests/e2e; do
  if [ -f "$dir/package-lock.json" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
