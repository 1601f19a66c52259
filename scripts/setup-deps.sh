#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the test suite need.
# Quick and silent when everything is already there.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxlsxwriter-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev qt6-translations-l10n
  xvfb xauth socat xdotool x11-utils xdg-utils
  perl libdbd-xbase-perl python3 python3-dbfread python3-dbf python3-openpyxl
  fuse3 libfuse3-dev python3-fusepy
  clang libclang-rt-14-dev clang-format
  dpkg-dev file lintian
  fonts-dejavu-core fonts-urw-base35 poppler-utils
  libpq-dev postgresql postgresql-common
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Faltam pacotes: ${missing[*]}" >&2
  echo "Instale-os como root: apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "Instalando pacotes: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
