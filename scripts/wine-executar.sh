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

exec "$wine" "$@"
