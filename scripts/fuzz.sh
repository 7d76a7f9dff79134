#!/usr/bin/env bash
# Runs every fuzz harness (fuzz/*_fuzz.cpp) for SEGUNDOS each (60 unless
# given), a few side by side, on its seed corpus (fuzz/corpus/<name>, never
# written) plus what earlier runs of this build found. Inputs up to 8 KiB.
# Fails when any harness crashed, leaked, hit undefined behaviour or hung; the
# input that did it is kept in build/sanitizadores/fuzz-falhas/<name>/ and the
# harness's log beside it. Use: fuzz.sh [SEGUNDOS]
set -euo pipefail
cd "$(dirname "$0")/.."

segundos=${1:-60}
pasta=build/sanitizadores
[ -f "$pasta/build.ninja" ] || bash scripts/configurar-sanitizadores.sh "$pasta"
cmake --build "$pasta" --target fuzzers

# At most three at a time, and never more than the cores there are.
paralelo=$(nproc)
[ "$paralelo" -gt 3 ] && paralelo=3

falhas=$PWD/$pasta/fuzz-falhas
achados=$PWD/$pasta/fuzz-corpus
mkdir -p "$falhas" "$achados"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

rodar() {
    local nome=$1 segundos=$2 pasta=$3 falhas=$4 achados=$5
    mkdir -p "$falhas/$nome" "$achados/$nome"
    local log="$falhas/$nome/log.txt"
    if "$pasta/fuzz/${nome}_fuzz" -max_total_time="$segundos" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$falhas/$nome/" "$achados/$nome" "fuzz/corpus/$nome" >"$log" 2>&1; then
        echo "$nome: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") execuções, nenhuma falha"
    else
        echo "$nome: FALHOU; entrada e registro em $falhas/$nome/"
        grep -m1 -E "^==[0-9]+==ERROR|runtime error|ERROR: libFuzzer" "$log" || tail -n 5 "$log"
        return 1
    fi
}
export -f rodar

nomes=$(cd fuzz && ls -- *_fuzz.cpp | sed 's/_fuzz\.cpp$//')
codigo=0
printf '%s\n' $nomes | xargs -P "$paralelo" -I{} bash -c 'rodar "$@"' _ {} "$segundos" "$pasta" "$falhas" "$achados" ||
    codigo=$?
exit "$codigo"
