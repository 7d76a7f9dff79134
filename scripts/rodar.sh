#!/usr/bin/env bash
# Builds Korvana and starts it (it needs a graphical session).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/dependencias.sh

cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/linux
exec build/linux/korvana
