#!/usr/bin/env bash
# Installs what is missing, builds Moxly (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOXLY_TESTS=OFF -DMOXLY_BENCH=OFF
cmake --build build/release --target moxly moxly-exchange
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display found: starting without a screen (QT_QPA_PLATFORM=offscreen)."
  export QT_QPA_PLATFORM=offscreen
fi
exec build/release/Sources/App/moxly "$@"
