#!/usr/bin/env bash
# Draws every window, pane and view of the gallery light and dark into PNG files.
# Usage: scripts/screenshots.sh [DIR] [NAME…]   (DIR defaults to build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=${1:-build/screenshots}
shift || true
# The same configuration as scripts/run.sh, so the two share one build.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOXLY_TESTS=OFF -DMOXLY_BENCH=OFF >/dev/null
cmake --build build/release --target moxly-screenshots -j "$(nproc)"
QT_QPA_PLATFORM=offscreen build/release/tools/screenshots/moxly-screenshots "$dir" "$@"
