#!/usr/bin/env bash
# Runs every fuzz target for a bounded time (FUZZ_SECONDS, default 60 each), as many at once
# as there are cores (at most four), and fails when any of them finds a crash, a leak or a
# hang. Each target's output goes to build/fuzz/logs/TARGET.log; a failing target's log is
# printed. scripts/run-tests.sh runs this for the "fuzz" preset.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
targets=(fuzz_json_reader fuzz_command_file fuzz_enable_check fuzz_run_command)
cmake --preset fuzz >/dev/null
cmake --build build/fuzz

logs=build/fuzz/logs
mkdir -p "$logs"
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

failed=()
run_batch() {
    local pids=() names=() target i
    for target in "$@"; do
        NYX_FUZZ_PREBUILT=1 ./scripts/fuzz.sh "$target" "$seconds" >"$logs/$target.log" 2>&1 &
        pids+=($!)
        names+=("$target")
    done
    for i in "${!pids[@]}"; do
        if wait "${pids[$i]}"; then
            echo "${names[$i]}: no finding in ${seconds} s ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/${names[$i]}.log" | grep -o '[0-9]*$') runs)"
        else
            echo "${names[$i]}: FAILED" >&2
            tail -n 60 "$logs/${names[$i]}.log" >&2
            failed+=("${names[$i]}")
        fi
    done
}
for ((i = 0; i < ${#targets[@]}; i += jobs)); do
    run_batch "${targets[@]:i:jobs}"
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
