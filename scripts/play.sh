#!/usr/bin/env bash
# Builds the game (release) and starts it; arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVS3_TESTS=OFF -DVS3_BENCHMARKS=OFF >/dev/null
cmake --build build --target vamor-skarvens
exec ./build/vamor-skarvens "$@"
