#!/usr/bin/env bash
# Configures the build of the sanitizer run and the fuzz harnesses: clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, at -O1 with line tables
# only (enough for reports with file and line, much quicker to build).
# Use: configurar-sanitizadores.sh [PASTA_DE_BUILD]   (build/sanitizadores)
set -euo pipefail
cd "$(dirname "$0")/.."
pasta=${1:-build/sanitizadores}
CXX=clang++ cmake -S . -B "$pasta" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
  -DKORVANA_FUZZ=ON -DKORVANA_BENCH=OFF >/dev/null
