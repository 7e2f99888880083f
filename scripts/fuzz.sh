#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each one for SECONDS (default 60), three at a time, from the seeds in fuzz/corpus. The corpora
# grow in build/fuzz/corpus; an input that crashes or breaks a property is kept in
# build/fuzz/findings. Exits non-zero when any target found something.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/deps.sh fuzz
CC=clang-19 CXX=clang++-19 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  "-DCMAKE_CXX_FLAGS_SANITIZE=-O1 -g" "-DCMAKE_C_FLAGS_SANITIZE=-O1 -g" \
  -DMOXLY_SANITIZE=ON -DMOXLY_FUZZ=ON -DMOXLY_TESTS=OFF -DMOXLY_BENCH=OFF >/dev/null
cmake --build build/fuzz -j 3 --target fuzz_all

targets=("$@")
if (( ${#targets[@]} == 0 )); then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
mkdir -p build/fuzz/findings build/fuzz/logs
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run_one() {
  local name=$1 seconds=$2
  local corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus" "build/fuzz/findings/$name"
  [[ -d fuzz/corpus/$name ]] && cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  if build/fuzz/fuzz/"$name" "$corpus" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$name/" >"build/fuzz/logs/$name.log" 2>&1; then
    echo "ok      $name ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/logs/$name.log" | grep -o '[0-9]*$') runs)"
  else
    echo "FOUND   $name: see build/fuzz/logs/$name.log and build/fuzz/findings/$name/"
    return 1
  fi
}
export -f run_one
echo "Running ${#targets[@]} targets for ${seconds} s each"
printf '%s\n' "${targets[@]}" | xargs -P 3 -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"
