#!/usr/bin/env bash
# Runs scan_stream.py on a virtual display with a session bus of its own.
#   run-scan-stream.sh <corvane-automation> <root>
# The 1M-entry tree: python3 ../shared/bench/make-tree.py /tmp/t1m --entries 1000000
set -euo pipefail
export GTK_A11Y=none
home=$(mktemp -d)
trap 'rm -rf "$home" 2>/dev/null || true' EXIT
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  python3 "$(dirname "$0")/scan_stream.py" "$@" 2> >(grep -v -e dbus-daemon -e portal -e PipeWire -e pw.conf -e SpiRegistry >&2)
