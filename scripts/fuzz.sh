#!/usr/bin/env bash
# Runs one fuzz target for a while: scripts/fuzz.sh TARGET [SECONDS] (default 600).
# TARGET is fuzz_json_reader, fuzz_command_file, fuzz_enable_check or fuzz_run_command. The
# target is built with the "fuzz" preset (clang, libFuzzer, ASan and UBSan) and starts from
# its seed corpus fuzz/corpus/TARGET with the dictionary fuzz/json.dict. Inputs it finds
# are kept in build/fuzz/corpus/TARGET for the next run; an input that crashes, leaks or
# hangs (over 10 s) is written to build/fuzz/findings/TARGET/ and the script fails. Once
# the fault is fixed, add that input to fuzz/corpus/TARGET so that it stays covered.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: scripts/fuzz.sh TARGET [SECONDS]" >&2
    exit 2
fi
target=$1
seconds=${2:-600}
seeds=fuzz/corpus/$target
if [ ! -d "$seeds" ]; then
    echo "unknown fuzz target '$target' (no seed corpus $seeds)" >&2
    exit 2
fi

build=build/fuzz
# scripts/fuzz-ci.sh builds every target first and then runs several at once, which must not
# run the build in the same folder at the same time.
if [ -z "${NYX_FUZZ_PREBUILT:-}" ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake --preset fuzz >/dev/null
    cmake --build "$build" --target "$target" >/dev/null
fi

work=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$work" "$findings"
status=0
"$build/bin/$target" -dict=fuzz/json.dict -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$seeds" || status=$?
if [ "$status" -ne 0 ]; then
    echo "$target: FAILED (exit $status); the input is in $findings/" >&2
    exit "$status"
fi
echo "$target: no finding in $seconds s"
