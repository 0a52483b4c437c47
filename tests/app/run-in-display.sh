#!/usr/bin/env bash
# Runs a command on a virtual display (its number searched from a random start, as other
# displays may be starting at the same time) with its own session bus and scratch XDG folders.
#   run-in-display.sh <command> [args...]
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home" 2>/dev/null || true' EXIT
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache GTK_A11Y=none
exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1600x1000x24" dbus-run-session -- "$@" \
  2> >(grep -v -e dbus-daemon -e portal -e PipeWire -e pw.conf -e SpiRegistry -e "max threads" >&2)
