#!/usr/bin/env bash
# Sets up a fresh machine, then builds and runs the whole test suite: the dev build and the
# AddressSanitizer/UndefinedBehaviorSanitizer build. Extra presets may be named as arguments
# (for example: scripts/run-tests.sh tsan); "fuzz" builds the fuzz targets and runs each for
# a bounded time (scripts/fuzz-ci.sh). CI runs: scripts/run-tests.sh tsan fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
presets=(dev asan "$@")
for preset in "${presets[@]}"; do
    echo "==== ${preset} ===="
    if [ "${preset}" = fuzz ]; then
        ./scripts/fuzz-ci.sh
    else
        cmake --workflow --preset "${preset}"
    fi
done
