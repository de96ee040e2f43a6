#!/usr/bin/env bash
# Sets up a fresh machine, builds the project (dev preset) and runs nyxui on the examples.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset dev >/dev/null
cmake --build --preset dev
./scripts/demo.sh build/dev
