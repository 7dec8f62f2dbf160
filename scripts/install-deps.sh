#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need.
# Quick when everything is already present: apt is only called for what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config make
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5serialport5-dev
  libqcustomplot-dev libphonon4qt5-dev phonon4qt5-backend-vlc
  qttools5-dev-tools qttools5-dev qtkeychain-qt5-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev openssl
  # the web client's HTTP transfers; Qt's private headers for its reply's header list
  libcurl4-openssl-dev qtbase5-private-dev
  zlib1g-dev
  iproute2 util-linux procps
  socat  # the bridge benchmark's reference relay
  clang libclang-rt-dev lld llvm
  # the window's fonts: Liberation Sans (Arial's widths, the default font),
  # Liberation Sans Narrow (the condensed title face) and Liberation Serif;
  # Noto Sans CJK SC for Chinese, WenQuanYi Micro Hei where it is missing
  fonts-liberation fonts-noto-cjk fonts-wqy-microhei
  sqlite3
  # the form generator's check of the committed form files (standard library only)
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
