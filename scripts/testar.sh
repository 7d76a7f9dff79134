#!/usr/bin/env bash
# Builds Korvana and runs every test, as CI does: a check that the sources
# compiled together as one unit declare nothing that reaches the others; the
# Linux program and its tests; the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer; each fuzz harness for a short while
# (KORVANA_FUZZ_SEGUNDOS, 30 unless set); then the Windows build and its
# tests under Wine. Every phase runs even when
# an earlier one failed; the script fails when any did, and says how long each
# took. CI builds without debug information (KORVANA_DEPURACAO=OFF).
# CTEST_PARALLEL_LEVEL, when set, caps the tests run side by side (one per
# core unless set).
set -uo pipefail
cd "$(dirname "$0")/.."

falhas=()
resumo=()
fase() {
    local nome=$1 inicio=$SECONDS
    shift
    echo "=== $nome"
    "$@" || falhas+=("$nome")
    resumo+=("$nome: $((SECONDS - inicio)) s")
}

fase "Dependências" bash scripts/dependencias.sh
if [ ${#falhas[@]} -gt 0 ]; then
    echo "Falharam: ${falhas[*]}"
    exit 1
fi

linux_build() {
    cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANA_DEPURACAO=OFF >/dev/null &&
        cmake --build build/linux
}
linux_testes() {
    (cd build/linux && ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}")
}

# Each target compiles as one unit: no source may declare what meets the
# names of another one.
fase "Nomes locais únicos por unidade" python3 scripts/nomes_unidades.py
fase "Linux: build" linux_build
fase "Linux: testes" linux_testes
fase "Sanitizadores: build e testes" bash scripts/testar-sanitizadores.sh
fase "Fuzz: build e execução" bash scripts/fuzz.sh "${KORVANA_FUZZ_SEGUNDOS:-30}"
fase "Windows: build e testes no Wine" env KORVANA_DEPURACAO=OFF bash scripts/testar-windows.sh

printf '%s\n' "${resumo[@]}"
if [ ${#falhas[@]} -gt 0 ]; then
    echo "Falharam: ${falhas[*]}"
    exit 1
fi
