#!/usr/bin/env bash
# Runs the Linux tests under contention, as a small or shared CI machine runs
# them, and lists the tests that failed in each run:
#   um-nucleo     the whole suite pinned to one core, 16 tests side by side;
#   dois-nucleos  the whole suite pinned to two cores, 12 side by side;
#   duas-suites   two whole runs at the same time, one test per core each;
#   copias        a dozen copies of each test program that starts background
#                 work, all on one core, repeating those tests.
# A run also fails when its tests leave folders in the temporary folder.
# It takes long (a round is tens of minutes), so testar.sh leaves it out: run
# it before any change to background work or to a test that waits for it.
#
# Use: testar-contencao.sh [PASTA_DE_BUILD] [RODADAS]   (build/linux, 1)
# CONTENCAO_RUNS chooses the runs (comma-separated names, all unless set);
# CONTENCAO_NUCLEOS the cores to pin to, the first one alone (the last two
# of the machine unless set, as "6,7"). The logs go to PASTA_DE_BUILD/contencao
# (CONTENCAO_REGISTROS where set), one folder for each start of the script.
set -uo pipefail
cd "$(dirname "$0")/.."

pasta=${1:-build/linux}
rodadas=${2:-1}
runs=${CONTENCAO_RUNS:-um-nucleo,dois-nucleos,duas-suites,copias}
n=$(nproc)
nucleos=${CONTENCAO_NUCLEOS:-$((n > 1 ? n - 2 : 0)),$((n - 1))}
um_nucleo=${nucleos%%,*}

# The test programs whose tests start background work, the tests of theirs
# that do (not those that measure how fast a transfer goes: a dozen copies on
# one core move almost nothing in a phase), and how many times each copy
# repeats them.
copias=(
    "testes_antilag|MonitorLag.*:ConsultaDnsNaRede.*:TesteDns.*:Regioes.*:Aparelhos.*|10"
    "testes_backend|TesteInternet.*:Fundo.*-TesteInternet.TresFasesAtePronto:TesteInternet.TaxaLimitadaMedidaPerto:TesteInternet.FalhasAvulsasDasTransferenciasSaoRepetidas|5"
    "testes_main|ApiRede.*:Relancamento.*:Overlay*.*|10"
    "testes_turbo|Lancar.*:Medidor.*|10"
)

cmake -S . -B "$pasta" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANA_DEPURACAO=OFF >/dev/null &&
    cmake --build "$pasta" || exit 1
pasta=$(realpath "$pasta")

registros=$(realpath -m "${CONTENCAO_REGISTROS:-$pasta/contencao}")/$(date +%Y%m%d-%H%M%S)-$$
mkdir -p "$registros"
resumo=()
falhou=0

# The failed tests that a ctest log lists, one a line.
falhas_ctest() { sed -n '/The following tests FAILED:/,$p' "$1" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\)$/\1/p'; }

# The folders that a run's tests left behind in its temporary folder.
sobras() { find "$1" -mindepth 1 -maxdepth 1 -name 'korvana-teste-*' -printf 'sobrou %f\n'; }

# Records and shows the outcome of run `nome`: the failures in file `lista`
# (none when empty).
anotar() {
    local nome=$1 lista=$2 linhas=()
    if [ -s "$lista" ]; then
        falhou=1
        linhas+=("$nome: FALHOU")
        while IFS= read -r linha; do linhas+=("    $linha"); done <"$lista"
    else
        linhas+=("$nome: ok")
    fi
    printf '%s\n' "${linhas[@]}"
    resumo+=("${linhas[@]}")
}

# ctest over the whole suite in `pasta` with `-j`, pinned to `cores` (every
# core when empty); its log in `log`, its temporary folder `tmp`.
suite() {
    local log=$1 tmp=$2 paralelo=$3 cores=$4
    mkdir -p "$tmp"
    local fixar=()
    [ -n "$cores" ] && fixar=(taskset -c "$cores")
    (cd "$pasta" && TMPDIR=$tmp "${fixar[@]}" ctest --output-on-failure -j "$paralelo") >"$log" 2>&1
}

for ((rodada = 1; rodada <= rodadas; rodada++)); do
    for run in ${runs//,/ }; do
        nome="rodada $rodada, $run"
        base=$registros/$rodada-$run
        tmp=$base.tmp
        lista=$base.falhas
        inicio=$SECONDS
        echo "=== $nome"
        case $run in
        um-nucleo)
            suite "$base.log" "$tmp" 16 "$um_nucleo"
            falhas_ctest "$base.log" >"$lista"
            ;;
        dois-nucleos)
            suite "$base.log" "$tmp" 12 "$nucleos"
            falhas_ctest "$base.log" >"$lista"
            ;;
        duas-suites)
            suite "$base-a.log" "$tmp" "$n" "" &
            suite "$base-b.log" "$tmp" "$n" "" &
            wait
            { falhas_ctest "$base-a.log" | sed 's/^/a: /'; falhas_ctest "$base-b.log" | sed 's/^/b: /'; } >"$lista"
            ;;
        copias)
            mkdir -p "$tmp"
            : >"$lista"
            for entrada in "${copias[@]}"; do
                IFS='|' read -r programa filtro repeticoes <<<"$entrada"
                for i in $(seq 1 12); do
                    (cd "$pasta/tests" && TMPDIR=$tmp taskset -c "$um_nucleo" "./$programa" --gtest_filter="$filtro" \
                        --gtest_repeat="$repeticoes" >"$base-$programa-$i.log" 2>&1
                     codigo=$?
                     [ "$codigo" -eq 0 ] && exit 0
                     falhas=$(sed -n 's/^\[  FAILED  \] \([A-Za-z][^ ,]*\).*/\1/p' "$base-$programa-$i.log" | sort -u)
                     if [ -n "$falhas" ]; then
                         printf '%s\n' "$falhas" | sed "s/^/$programa cópia $i: /"
                     else
                         echo "$programa cópia $i: terminou com o código $codigo"
                     fi) >>"$lista" &
                done
                wait
            done
            ;;
        *)
            echo "Run desconhecido: $run" >&2
            exit 2
            ;;
        esac
        sobras "$tmp" >>"$lista"
        rm -rf "$tmp"
        anotar "$nome ($((SECONDS - inicio)) s)" "$lista"
    done
done

echo
printf '%s\n' "${resumo[@]}"
echo "Registros em $registros"
exit "$falhou"
