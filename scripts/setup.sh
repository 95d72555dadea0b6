#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, the independent test
# checks) need, and only those that are missing. Runs apt-get as root, or through sudo.
set -euo pipefail

build_pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev ccache pkg-config zlib1g-dev
    libpng-dev libboost-dev libstb-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
    libx11-dev libgtest-dev libgmock-dev libbenchmark-dev libasound2-dev)
test_pkgs=(zip unzip imagemagick sox vorbis-tools libvorbis-dev libexpat1-dev xvfb)

want=("${build_pkgs[@]}")
if [ "${1:-}" = "--test" ]; then
    want+=("${test_pkgs[@]}")
fi

missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
else
    echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
