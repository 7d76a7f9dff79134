#!/usr/bin/env bash
# Cross-compiles the Windows build with mingw-w64 and runs its tests under
# Wine, with no display needed. The build folder is build/win64 unless given.
# KORVANA_DEPURACAO=OFF leaves the debug information out, as CI does.
# Each target compiles as one unit, even in a folder configured file by file
# before. --configurar only configures the build folder (restoring the
# WebView2 SDK), as the check of the units needs it before any build.
# Use: testar-windows.sh [--configurar] [PASTA_DE_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."

so_configurar=false
if [ "${1:-}" = --configurar ]; then
  so_configurar=true
  shift
fi

bash scripts/dependencias.sh

pasta=${1:-build/win64}
inicio=$SECONDS
cmake -S . -B "$pasta" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANA_DEPURACAO="${KORVANA_DEPURACAO:-ON}" \
  -DKORVANA_UNIDADE=ON -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" >/dev/null
$so_configurar && exit 0
cmake --build "$pasta"
echo "Windows: build em $((SECONDS - inicio)) s"
inicio_testes=$SECONDS
codigo=0
(cd "$pasta" && ctest --output-on-failure) || codigo=$?
# Whatever the tests left running in their Wine prefix ends with them.
WINEPREFIX="$(realpath "$pasta")/wine" /usr/lib/wine/wineserver -k 2>/dev/null || true
echo "Windows: testes no Wine em $((SECONDS - inicio_testes)) s; build e testes em $((SECONDS - inicio)) s"
exit "$codigo"
