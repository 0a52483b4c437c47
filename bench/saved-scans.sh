#!/usr/bin/env bash
# Saved scans on a large tree, through corvane-cli serve (the same backend as the window):
#  - the size of the saved scan file;
#  - the CPU and wall time of a scan that is saved against one whose saving fails at once (a
#    cache folder that cannot be made), whole processes paired run by run;
#  - the time from open_saved_scan to its final event (the saved scan shown), whole process.
#
#   bench/saved-scans.sh TREE [BUILD_DIR] [ROUNDS]   (BUILD_DIR default build/release, ROUNDS 5)
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$(cd "$1" && pwd -P)
build=${2:-build/release}
rounds=${3:-5}
cli=$build/cli/corvane-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'x' > "$work/blocked"

# One serve run: a scan of TREE, kept open until its save is told.
cat > "$work/scan.sh" <<SCRIPT
#!/bin/sh
out=\$(mktemp)
{
  printf '{"id":1,"cmd":"start_scan","args":{"root":"%s","options":[true,false,false,true],"progress_channel":"c"}}\n' "$tree"
  while ! grep -q '"type":"save' "\$out"; do sleep 0.05; done
} | "$cli" serve > "\$out"
rm -f "\$out"
SCRIPT
chmod +x "$work/scan.sh"

XDG_CACHE_HOME=$work/cache "$work/scan.sh"
saved=$(ls "$work"/cache/corvane/scans/*.scan.json.zst)
echo "saved scan file: $(stat -c %s "$saved") bytes ($(basename "$saved"))"
id=$(basename "$saved" | cut -c1-36)

# One serve run: the saved scan read and shown.
cat > "$work/open.sh" <<SCRIPT
#!/bin/sh
out=\$(mktemp)
{
  printf '{"id":1,"cmd":"open_saved_scan","args":{"saved_id":"%s","progress_channel":"c"}}\n' "$id"
  while ! grep -q '"type":"completed"' "\$out"; do sleep 0.01; done
} | "$cli" serve > "\$out"
rm -f "\$out"
SCRIPT
chmod +x "$work/open.sh"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  echo "== round $round"
  rm -rf "$work/cache2"
  XDG_CACHE_HOME=$work/cache2 /usr/bin/time -f "saved:   %U s user %S s sys %e s wall %M KiB peak" "$work/scan.sh"
  XDG_CACHE_HOME=$work/blocked /usr/bin/time -f "unsaved: %U s user %S s sys %e s wall %M KiB peak" "$work/scan.sh"
  XDG_CACHE_HOME=$work/cache /usr/bin/time -f "opened:  %U s user %S s sys %e s wall %M KiB peak" "$work/open.sh"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
