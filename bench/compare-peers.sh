#!/usr/bin/env bash
# Compares Corvane's scanner with its peers on one generated tree: du, ncdu, gdu and floorwalk
# (the bare getdents64 + fstatat walk, on one and on two threads). Runs every tool in turn,
# several rounds, warm cache, and prints the median wall time, the CPU time (user + system), the
# peak memory and our ratios, with the load average before and after the rounds.
#
#   bench/compare-peers.sh [--entries N] [--runs N] [--tree DIR] [--engine-only]
#
# --engine-only measures just the two-thread floorwalk, `corvane-cli scan --json` and the same
# with `--events` (the event lines going to /dev/null), for the engine's two ratios.
#
# The tree generator and floorwalk's source live beside the repository by default:
#   CORVANE_MAKE_TREE  (default ../shared/bench/make-tree.py, relative to the repository)
#   CORVANE_FLOORWALK  (default ../shared/bench/floorwalk.cpp)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
make_tree=${CORVANE_MAKE_TREE:-$repo/../shared/bench/make-tree.py}
floorwalk_src=${CORVANE_FLOORWALK:-$repo/../shared/bench/floorwalk.cpp}
entries=1000000
runs=5
tree=""
engine_only=false
while (($#)); do
  case $1 in
    --entries) entries=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --tree) tree=$2; shift 2 ;;
    --engine-only) engine_only=true; shift ;;
    *) echo "usage: $0 [--entries N] [--runs N] [--tree DIR] [--engine-only]" >&2; exit 2 ;;
  esac
done
tree=${tree:-$repo/build/bench-tree-$entries}
for f in "$make_tree" "$floorwalk_src"; do
  [ -f "$f" ] || { echo "not found: $f (set CORVANE_MAKE_TREE / CORVANE_FLOORWALK)" >&2; exit 1; }
done

# Peers and timing from Debian when missing.
if $engine_only; then
  "$repo/scripts/install-packages.sh" time g++ cmake ninja-build python3
else
  "$repo/scripts/install-packages.sh" ncdu gdu time g++ cmake ninja-build python3
fi

build=$repo/build/bench-release
targets=(corvane-scan-bench)
[ -f "$repo/cli/CMakeLists.txt" ] && targets+=(corvane-cli)
log=$build.log
mkdir -p "$build"
if ! { cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_WITH_SHELL=OFF -DCORVANE_WITH_BENCH=ON &&
       cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
g++ -O2 -std=c++17 -o "$build/floorwalk" "$floorwalk_src" -pthread

if [ ! -d "$tree" ]; then
  echo "making $entries entries under $tree"
  python3 "$make_tree" "$tree" --entries "$entries"
fi

cli=$build/cli/corvane-cli
if $engine_only; then
  tools=("floorwalk-2|$build/floorwalk $tree 2")
else
  tools=(
    "du|du -s $tree"
    "ncdu|ncdu -0 -o /dev/null $tree"
    "gdu|gdu -n -p -s $tree"
    "floorwalk-1|$build/floorwalk $tree 1"
    "floorwalk-2|$build/floorwalk $tree 2"
  )
fi
if [ -x "$cli" ]; then
  tools+=("corvane|$cli scan --json $tree" "corvane-events|$cli scan --json --events $tree")
else
  echo "corvane-cli not built; measuring the engine alone with corvane-scan-bench" >&2
  tools+=("corvane|$build/bench/corvane-scan-bench $tree")
fi
$engine_only || "$build/bench/corvane-scan-bench" "$tree"

results=$(mktemp)
trap 'rm -f "$results" "$results.one"' EXIT
for tool in "${tools[@]}"; do ${tool#*|} >/dev/null 2>&1 || true; done  # warm the cache
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= runs; round++)); do
  for tool in "${tools[@]}"; do
    name=${tool%%|*}
    /usr/bin/time -f "%e %M %U %S" -o "$results.one" ${tool#*|} >/dev/null 2>&1 || true
    echo "$name $(tail -n 1 "$results.one")" >>"$results"
  done
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, seconds, kib, user, system = line.split()
    rows.setdefault(name, []).append((float(seconds), int(kib), float(user) + float(system)))
median = {n: statistics.median(r[0] for r in v) for n, v in rows.items()}
peak = {n: max(r[1] for r in v) / 1024 for n, v in rows.items()}
cpu = {n: statistics.median(r[2] for r in v) for n, v in rows.items()}
# CPU time (user + system) is shown beside wall time: on a shared machine it varies less.
print(f"{'tool':<16}{'median s':>10}{'cpu s':>8}{'peak MiB':>10}{'runs':>6}")
for n in rows:
    print(f"{n:<16}{median[n]:>10.2f}{cpu[n]:>8.2f}{peak[n]:>10.1f}{len(rows[n]):>6}")
def ratios(a, b):
    return f"{median[a] / median[b]:.2f}  (cpu {cpu[a] / cpu[b]:.2f})"
if "corvane" in median:
    print(f"corvane / floorwalk-2: {ratios('corvane', 'floorwalk-2')}  (target <= 1.25)")
    print(f"corvane peak: {peak['corvane']:.1f} MiB  (target <= 80)")
if "corvane-events" in median:
    print(f"with --events / without: {ratios('corvane-events', 'corvane')}  (target <= 1.3)")
PY
