#!/usr/bin/env bash
# Builds the release preset and runs every benchmark pinned to one core:
#   scripts/bench.sh [CORE] [REPETITIONS]   (defaults: core 2, 5 repetitions)
# Each benchmark prints its median over the repetitions (its one run for 1); the benchmarks
# that run a workload beside a hand-written limit print "ratio", the workload's time over the
# limit's, measured in the same iterations on the same data. The peak memory benchmark runs
# once: it measures child processes.
set -euo pipefail
cd "$(dirname "$0")/.."

core=${1:-2}
repetitions=${2:-5}
build=build/release

[ -f "$build/CMakeCache.txt" ] || cmake --preset release >/dev/null
cmake --build "$build" >/dev/null

run() {
    echo "== $1"
    taskset -c "$core" "$build/bin/$1" --benchmark_repetitions="$repetitions" \
        --benchmark_report_aggregates_only=true "${@:2}" 2>&1 | grep -E '^(Benchmark|BM_)' |
        grep -vE '_(mean|stddev|cv) '
}

run nyx_enable_limit_bench
run nyx_run_limit_bench
run nyx_merge_limit_bench
run nyx_diagnostics_bench
run nyx_engine_bench
echo "== nyx_memory_bench"
taskset -c "$core" "$build/bin/nyx_memory_bench" 2>&1 | grep -E '^(Benchmark|BM_)'
