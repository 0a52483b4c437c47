#!/usr/bin/env bash
# Runs scan_stream.py on a virtual display with a session bus of its own.
#   run-scan-stream.sh <corvane-automation> <root>
# The 1M-entry tree: python3 ../shared/bench/make-tree.py /tmp/t1m --entries 1000000
set -euo pipefail
here=$(dirname "$0")
exec "$here/../tests/app/run-in-display.sh" python3 "$here/scan_stream.py" "$@"
