#!/usr/bin/env bash
# Without a display the window cannot be created: one line on standard error saying that running
# the application failed, with the reason, and exit status 101.
#   no_display_test.sh <corvane>
set -uo pipefail
stderr=$(env -u DISPLAY -u WAYLAND_DISPLAY "$1" 2>&1 >/dev/null)
status=$?
[ "$status" = 101 ] || { echo "FAIL: exit status $status, expected 101 ($stderr)"; exit 1; }
grep -q "^corvane: running the application failed: cannot open a display" <<<"$stderr" ||
  { echo "FAIL: unexpected message: $stderr"; exit 1; }
echo "$stderr"
