#!/usr/bin/env bash
# Builds the Debian package from the build, checks it with lintian (no errors allowed), checks
# that its dependencies came from the shared libraries, then unpacks it and starts what it holds:
# corvane-cli --version, and the window on a virtual display, closed as a user would.
#   package_test.sh <build dir> <window test script> <close_window helper> <artifact folder>
set -euo pipefail
build=$1 window_test=$2 close_window=$3 artifacts=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/out/corvane_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single corvane_*.deb: $(ls "$work/out")"
deb=${debs[0]}

# Errors fail the check; warnings are shown (the README says which remain and why).
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.log" || fail "lintian reports errors"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libgtk-4-1 libwebkitgtk-6.0-4 libzstd1; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/corvane-cli" --version | grep -qx "corvane-cli [0-9][0-9.]*" || fail "the packaged corvane-cli does not start"
# A virtual display that another program took at the same moment fails the start; one more try
# on a fresh display tells that apart from a program that cannot show its window.
"$window_test" "$work/root/usr/bin/corvane" "$close_window" "$artifacts" ||
  "$window_test" "$work/root/usr/bin/corvane" "$close_window" "$artifacts" ||
  fail "the packaged corvane did not show and close its window"
echo "$(basename "$deb"): lintian has no errors; Depends: $depends"
