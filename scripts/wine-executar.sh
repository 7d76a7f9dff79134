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
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT
codigo=0
"$wine" "$@" </dev/null >"$saida" 2>&1 || codigo=$?
cat "$saida"
exit "$codigo"
