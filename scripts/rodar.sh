#!/usr/bin/env bash
# Builds the program alone (with its pages beside it: no tests or
# benchmarks) and starts it; it needs a graphical session.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/dependencias.sh

cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/linux --target korvana
exec build/linux/korvana
