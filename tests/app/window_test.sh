#!/usr/bin/env bash
# Starts the real application on a virtual display, waits for its window, checks the title, the
# size, the minimum size, the window class and the icon, saves a screenshot, closes the window as
# a user would and expects exit status 0. (close_during_scan.py closes it while a scan runs.)
#   window_test.sh <corvane> <close_window helper> <artifact folder>
set -euo pipefail
if [ -z "${CORVANE_IN_XVFB:-}" ]; then
  export CORVANE_IN_XVFB=1
  # A session bus of its own, gone with the test; no accessibility bus. The display number is
  # searched from a random start: several virtual displays may be starting on this machine.
  export GTK_A11Y=none
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" "$@" 2> >(grep -v -e dbus-daemon -e portal -e PipeWire -e pw.conf -e SpiRegistry >&2)
fi
app=$1 close_window=$2 artifacts=$3
mkdir -p "$artifacts"
home=$(mktemp -d)
trap 'rm -rf "$home" 2>/dev/null || true' EXIT
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache

fail() { echo "FAIL: $*" >&2; kill "$pid" 2>/dev/null || true; exit 1; }

# The virtual display may take a moment to accept clients on a busy machine.
pid=""
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
xdpyinfo >/dev/null 2>&1 || fail "the virtual display $DISPLAY does not answer"

"$app" >"$home/stdout" 2>"$home/stderr" &
pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "corvane ended before showing its window: $(cat "$home/stderr")"
  sleep 0.2
done
[ -n "$window" ] || fail "no window titled Corvane appeared"

title=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/.* = "\(.*\)"$/\1/p')
[ "$title" = "Corvane" ] || fail "title is '$title'"

geometry=$(xwininfo -id "$window")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry")
height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
[ "$width" = 1280 ] && [ "$height" = 820 ] || fail "window is ${width}x${height}, expected 1280x820"

# The desktop matches the window to its menu entry dev.corvane.Corvane.desktop by this class.
class=$(xprop -id "$window" WM_CLASS)
grep -q '= "dev.corvane.Corvane", ' <<<"$class" || fail "window class is not the application's identifier: $class"

hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q "minimum size: 960 by 640" <<<"$hints" || fail "minimum size hint missing: $hints"
if grep -q "maximum size" <<<"$hints"; then fail "the window has a maximum size: $hints"; fi

# Wait until the page has drawn something (a blank view is one flat colour), then a moment more
# for the backend's first answers.
for _ in $(seq 60); do
  import -window "$window" "$home/window.png" 2>/dev/null || true
  deviation=$(identify -format "%[fx:standard_deviation]" "$home/window.png" 2>/dev/null || echo 0)
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }' && break
  sleep 0.5
done
awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }' || fail "the page never drew anything"
sleep 2
icons=$(xprop -id "$window" _NET_WM_ICON | grep -o "Icon ([0-9]* x [0-9]*)" || true)
grep -q "Icon (32 x 32)" <<<"$icons" || fail "the window carries no 32-pixel icon: $icons"
import -window root "$artifacts/corvane-window.png"
kill -0 "$pid" 2>/dev/null || fail "corvane ended while showing its page: $(cat "$home/stderr")"

"$close_window" "$window"
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "corvane still runs 10 s after its window was closed"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "exit status $status after closing the window: $(cat "$home/stderr")"
echo "window ${width}x${height} titled $title; screenshot in $artifacts/corvane-window.png"
