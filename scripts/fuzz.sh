#!/usr/bin/env bash
# Runs every fuzz harness (fuzz/*_fuzz.cpp) for SEGUNDOS each (60 unless
# given), two or three side by side, on its seed corpus (fuzz/corpus/<name>,
# never written) plus what earlier runs of this build found. Inputs up to 8 KiB;
# before that each seed runs once whole, since some are longer (JSON nested
# deeper than 8 KiB can hold) and the fuzzing would cut them.
# The harnesses are built with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz (only the libraries they need).
# Fails when any harness crashed, leaked, hit undefined behaviour or hung: the
# input that did it is kept in build/fuzz/falhas/<name>/ with the harness's
# log, and the log shows the report and the input itself (base64), so that a
# CI run that keeps no files still tells what failed.
# Use: fuzz.sh [SEGUNDOS]
set -euo pipefail
cd "$(dirname "$0")/.."

segundos=${1:-60}
pasta=build/fuzz
if [ ! -f "$pasta/build.ninja" ]; then
    CXX=clang++ cmake -S . -B "$pasta" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
        -DKORVANA_FUZZ=ON -DKORVANA_TESTES=OFF -DKORVANA_BENCH=OFF >/dev/null
fi
cmake --build "$pasta" --target fuzzers

# At most three at a time, and never more than the cores there are.
paralelo=$(nproc)
[ "$paralelo" -gt 3 ] && paralelo=3

falhas=$PWD/$pasta/falhas
achados=$PWD/$pasta/corpus
mkdir -p "$falhas" "$achados"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

rodar() {
    local nome=$1 segundos=$2 pasta=$3 falhas=$4 achados=$5
    mkdir -p "$falhas/$nome" "$achados/$nome"
    local log="$falhas/$nome/log.txt"
    # Given files, the harness runs each of them whole, once.
    if ! "$pasta/fuzz/${nome}_fuzz" -timeout=10 -rss_limit_mb=2048 fuzz/corpus/"$nome"/* >"$falhas/$nome/sementes.txt" 2>&1; then
        {
            echo "$nome: FALHOU com a semente $(sed -n 's/^Running: //p' "$falhas/$nome/sementes.txt" | tail -n 1)"
            grep -m1 -B2 -A30 -E "^==[0-9]+==ERROR|runtime error|ERROR: libFuzzer" "$falhas/$nome/sementes.txt" ||
                tail -n 40 "$falhas/$nome/sementes.txt"
        } | sed "s/^/[$nome] /"
        return 1
    fi
    if "$pasta/fuzz/${nome}_fuzz" -max_total_time="$segundos" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$falhas/$nome/" "$achados/$nome" "fuzz/corpus/$nome" >"$log" 2>&1; then
        echo "$nome: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") execuções em $segundos s, nenhuma falha"
    else
        {
            echo "$nome: FALHOU; entrada e registro em $falhas/$nome/"
            grep -m1 -B2 -A30 -E "^==[0-9]+==ERROR|runtime error|ERROR: libFuzzer" "$log" || tail -n 40 "$log"
            for entrada in "$falhas/$nome"/crash-* "$falhas/$nome"/leak-* "$falhas/$nome"/timeout-* \
                "$falhas/$nome"/oom-*; do
                [ -f "$entrada" ] || continue
                echo "--- $entrada ($(stat -c %s "$entrada") bytes), em base64:"
                base64 -w 76 "$entrada"
            done
        } | sed "s/^/[$nome] /"
        return 1
    fi
}
export -f rodar

nomes=$(cd fuzz && ls -- *_fuzz.cpp | sed 's/_fuzz\.cpp$//')
codigo=0
printf '%s\n' $nomes | xargs -P "$paralelo" -I{} bash -c 'rodar "$@"' _ {} "$segundos" "$pasta" "$falhas" "$achados" ||
    codigo=$?
exit "$codigo"
