#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs them all. A sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)
# The release build (scripts/run.sh, scripts/screenshots.sh, the benchmarks, a Release build with
# its tests) compiles file by file, the test build below in unity batches, which hide a file that
# lacks an include: check first that every file of a release build with the tests compiles on its
# own (configured only, never built).
cmake -S . -B build/includes -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOXLY_TESTS=ON -DMOXLY_BENCH=ON >/dev/null
scripts/check_includes.py build/includes "$jobs"
# Unoptimised with line tables and in unity batches (each batch of a target's files is compiled as
# one unit, so the Qt and test headers are read once per batch): the quickest sanitizer build on a
# small machine. The runtime's hot code is optimised all the same (see its CMakeLists); benchmarks
# are built in release by their own scripts.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Sanitize "-DCMAKE_CXX_FLAGS_SANITIZE=-O0 -g1" "-DCMAKE_C_FLAGS_SANITIZE=-O0 -g1" -DMOXLY_SANITIZE=ON -DMOXLY_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
cmake --build build/test -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600 "$@"
