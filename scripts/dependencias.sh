#!/usr/bin/env bash
# Installs, through apt, the Debian packages that the build and the tests need.
# Quiet and quick when everything is already there.
set -euo pipefail

PACOTES=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libcurl4-openssl-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine64
  xvfb xauth libx11-dev
  libssl-dev iputils-ping iproute2 util-linux
  smartmontools python3 python3-clang
  clang libclang-rt-14-dev
)

faltam=()
for p in "${PACOTES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltam+=("$p")
done
[ ${#faltam[@]} -eq 0 ] && exit 0

echo "Instalando: ${faltam[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${faltam[@]}" >/dev/null
