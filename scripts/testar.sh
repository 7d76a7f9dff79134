#!/usr/bin/env bash
# Builds Korvana and runs every test, as CI does: the Linux program and its
# tests; each fuzz harness for a short while (KORVANA_FUZZ_SEGUNDOS, 30 unless
# set); then the Windows build under Wine. Every phase runs even when an earlier one
# failed; the script fails when any did, and says how long each took.
# CI builds without debug information (KORVANA_DEPURACAO=OFF).
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/dependencias.sh || exit 1

falhas=()
resumo=()
fase() {
    local nome=$1 inicio=$SECONDS
    shift
    echo "=== $nome"
    "$@" || falhas+=("$nome")
    resumo+=("$nome: $((SECONDS - inicio)) s")
}

linux() {
    cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANA_DEPURACAO=OFF >/dev/null &&
        cmake --build build/linux &&
        (cd build/linux && ctest --output-on-failure -j "$(nproc)")
}

fase "Linux" linux
fase "Fuzz" bash scripts/fuzz.sh "${KORVANA_FUZZ_SEGUNDOS:-30}"
fase "Windows" env KORVANA_DEPURACAO=OFF bash scripts/testar-windows.sh

printf '%s\n' "${resumo[@]}"
if [ ${#falhas[@]} -gt 0 ]; then
    echo "Falharam: ${falhas[*]}"
    exit 1
fi
