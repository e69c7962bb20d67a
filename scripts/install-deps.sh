#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the programs.
# Idempotent: only missing packages are installed. Runs as root, or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libpulse-dev
  libqt5opengl5-dev libqt5webkit5-dev libqt5svg5-dev qttools5-dev qttools5-dev-tools
  libqt5networkauth5-dev libqt5x11extras5-dev libxcb1-dev
  libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libswresample-dev libavdevice-dev
  libavutil-dev ffmpeg mediainfo atomicparsley
  libexif-dev libjpeg62-turbo-dev libjsoncpp-dev libzip-dev libblkid-dev
  xvfb xauth libgl1-mesa-dri mesa-utils
  dosfstools exfatprogs exfat-fuse python3-fusepy eject mtools fdisk unzip zip sqlite3 libxml2-utils desktop-file-utils
  libimage-exiftool-perl openssl python3 python3-dbus python3-gi dbus pulseaudio pulseaudio-utils
  clang libclang-rt-14-dev lld
  iproute2
  python3-gpxpy python3-gdal gdal-bin
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
