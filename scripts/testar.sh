#!/usr/bin/env bash
# Builds Korvana and runs every test: the Linux program, then the Windows
# build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/dependencias.sh

cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/linux
(cd build/linux && ctest --output-on-failure -j "$(nproc)")

bash scripts/testar-windows.sh
