#!/usr/bin/env bash
# Builds the Linux program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (GCC, -O1, line tables only: reports with file
# and line, and much quicker to build than the usual debug information) and
# runs every test. Any memory error, undefined behaviour or leak fails the
# test it shows in; leaks inside system libraries are suppressed by
# tests/lsan.supp, each with its reason.
# Use: testar-sanitizadores.sh [PASTA_DE_BUILD]   (build/sanitizadores)
set -euo pipefail
cd "$(dirname "$0")/.."

pasta=${1:-build/sanitizadores}
CXX=g++ cmake -S . -B "$pasta" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DKORVANA_SANITIZADORES=ON -DKORVANA_BENCH=OFF >/dev/null
cmake --build "$pasta"

opcoes_asan=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
paralelo=${CTEST_PARALLEL_LEVEL:-$(nproc)}
codigo=0

# Left out: the speed test's figures against loopback (its accuracy on a
# throttled line, and a whole test that expects bytes in each short phase).
# They measure how fast the client reads, which the sanitizers slow down by
# design; the plain run keeps them.
(cd "$pasta" && ASAN_OPTIONS=$opcoes_asan ctest --output-on-failure -j "$paralelo" -LE janelas \
    -E '^TesteInternet\.(TaxaLimitadaMedidaPerto|TresFasesAtePronto)$') || codigo=$?

# The window tests (WebKitGTK under Xvfb) take each allocation's whole stack,
# about a third slower: GLib and WebKit have no frame pointers, so the quick
# walk stops inside them, and neither a leak of Korvana's through GLib nor a
# library's own could be told apart. They run without GTK's accessibility
# bridge: nothing in them uses it, and it keeps copies of its bus names to the
# end of the process.
(cd "$pasta" && ASAN_OPTIONS=$opcoes_asan:fast_unwind_on_malloc=0 NO_AT_BRIDGE=1 \
    ctest --output-on-failure -j "$paralelo" -L janelas) || codigo=$?
exit "$codigo"
