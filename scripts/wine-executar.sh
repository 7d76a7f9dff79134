#!/usr/bin/env bash
# Runs a Windows program under Wine without a display, in the Wine prefix
# PREFIXO, which is made on first use.
# Use: wine-executar.sh PREFIXO PROGRAMA [ARGUMENTOS...]
set -euo pipefail

prefixo=$(realpath -m "$1")
shift
wine=${KORVANA_WINE:-/usr/lib/wine/wine64}

export WINEPREFIX=$prefixo
export WINELOADER=$wine
export WINEDEBUG=-all
# No .NET or Gecko installers: nothing here needs them, and they would ask to download.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$(dirname "$prefixo")"
# Test programs may start side by side: only one of them makes the prefix.
(
  flock 9
  if [ ! -f "$prefixo/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
    # The prefix is complete once its server has written the registry out.
    "$(dirname "$wine")/wineserver" -w
  fi
) 9>"$prefixo.lock"

# The program's output goes through a file, not straight to the caller's
# pipes: Wine's console hosts inherit those pipes and one left behind (as
# happens when a program dies while its children run) would keep CTest
# waiting for their end forever.
# A program that hangs is ended a little before CTest's limit for it (900 s),
# so that what it printed still shows which test hung.
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT
codigo=0
timeout -k 10 870 "$wine" "$@" </dev/null >"$saida" 2>&1 || codigo=$?
cat "$saida"
if [ "$codigo" -eq 124 ] || [ "$codigo" -eq 137 ]; then
  echo "wine-executar: $1 não terminou em 870 s e foi encerrado" >&2
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
fi
# Wine's debugger, which a crash starts, may end the program with code 0.
if [ "$codigo" -eq 0 ] && grep -q '^wine: Unhandled' "$saida"; then
  echo "wine-executar: $1 quebrou (exceção não tratada)" >&2
  codigo=1
fi
exit "$codigo"
