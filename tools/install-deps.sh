#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need; skips what is already there.
# --fuzz adds the compiler and runtime of the fuzz preset (tools/fuzz).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format python3 python3-pil
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libgmime-3.0-dev
  zlib1g-dev libpng-dev libjpeg-dev libgif-dev libxml2-dev libexpat1-dev libpugixml-dev libpixman-1-dev
  libfreetype-dev libfontconfig-dev libsdl2-dev libcurl4-openssl-dev libssl-dev libsndfile1-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-wqy-microhei
  xvfb xauth iso-codes gpsd libgps-dev
  libx11-dev libxtst-dev libxdamage-dev
)

if [ "${1:-}" = "--fuzz" ]; then packages+=(clang libclang-rt-dev); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
