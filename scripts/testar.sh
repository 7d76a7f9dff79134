#!/usr/bin/env bash
# Builds Korvana and runs every test, as CI does: checks that the sources
# compiled together as one unit declare nothing that reaches the others, and
# that each binds every name there as it does alone, in the project's
# templates it uses too, where it compiles too; the Linux program and its
# tests; the same tests under AddressSanitizer and UndefinedBehaviorSanitizer;
# each fuzz harness for a short while (KORVANA_FUZZ_SEGUNDOS, 30 unless set);
# then the Windows build and its tests under Wine. Every phase runs even when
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

# Each target as one unit, as CI builds it: a folder configured file by file
# before keeps that choice in its cache unless told.
linux_configurar() {
    cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANA_DEPURACAO=OFF \
        -DKORVANA_UNIDADE=ON >/dev/null
}
linux_build() {
    linux_configurar && cmake --build build/linux
}
# The Linux and Windows build folders, configured as the phases below build
# them, with each target's unit and each source's flags.
ligacoes_unidades() {
    linux_configurar &&
        KORVANA_DEPURACAO=OFF bash scripts/testar-windows.sh --configurar &&
        /usr/bin/python3 scripts/ligacoes_unidades.py build/linux build/win64
}
linux_testes() {
    (cd build/linux && ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}")
}

# Each target compiles as one unit: no source may declare what meets the
# names of another one (a quick look at the text first), nor mean anything
# else there than compiled alone, where it must compile too.
fase "Nomes locais únicos por unidade" python3 scripts/nomes_unidades.py
fase "Ligações iguais na unidade e em cada fonte sozinho" ligacoes_unidades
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
