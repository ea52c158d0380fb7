#!/usr/bin/env bash
# Builds the Debian packages in build-deb/: vamor-skarvens and, when the tree has the server host,
# vamor-skarvens-server. Arguments go to the cmake configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DVS3_TESTS=OFF -DVS3_BENCHMARKS=OFF \
    -DCMAKE_INSTALL_PREFIX=/opt/vamor-skarvens -DVS3_SYSTEM_PREFIX=/usr "$@" >/dev/null
cmake --build build-deb
cd build-deb
rm -f ./*.deb
cpack -G DEB
ls -l ./*.deb
