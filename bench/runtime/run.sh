#!/usr/bin/env bash
# Builds the runtime benchmark in Release (no sanitizers) and runs both model shapes at 2 threads
# and at all cores. Figures are noisy on a shared machine: run it more than once and keep the best.
# Usage: bench/runtime/run.sh [extra benchmark options, e.g. --kernels]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOXLY_SANITIZE=OFF -DMOXLY_TESTS=OFF > /dev/null
cmake --build "$build" --target moxly-bench-runtime
cores=$(nproc)
for shape in 0.5b 1.5b; do
  for threads in 2 "$cores"; do
    echo "== shape $shape, $threads threads"
    "$build/bench/runtime/moxly-bench-runtime" --shape "$shape" --threads "$threads" "$@"
  done
done
