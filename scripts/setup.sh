#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, the independent test
# checks) need, and only those that are missing. Runs apt-get as root, or through sudo.
set -euo pipefail

build_pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev ccache pkg-config zlib1g-dev
    libpng-dev libboost-dev libstb-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
    libx11-dev libxi-dev libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev libasound2-dev libssl-dev
    fonts-dejavu-core fonts-wqy-microhei)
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
if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
else
    sudo_cmd=(false)
fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "${sudo_cmd[*]}" = false ]; then
        echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
        exit 1
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Lua 5.1.5 from Debian's source package, unpacked with Debian's patches into a cache shared
# by every checkout on this machine (never committed). The build compiles it with our own
# number settings (float numbers), so the packaged library cannot serve. The upstream tarball
# is checked against its published SHA-256 on top of apt's signature check.
lua_cache="${OV_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ovgame}"
lua_dir="$lua_cache/lua-5.1.5"
lua_sha256=2640fc56a795f29d28ef15e13c34a47e223960b0240e8cb0a82d9b0738695333
if [ ! -f "$lua_dir/src/lua.h" ]; then
    if ! apt-get source --print-uris lua5.1 >/dev/null 2>&1; then
        # apt-get source needs a deb-src entry: mirror the Debian deb entry.
        if [ "${sudo_cmd[*]}" = false ]; then
            echo "Lua's source package needs a deb-src entry, and neither root nor sudo is available" >&2
            exit 1
        fi
        src_list=/etc/apt/sources.list.d/ovgame-debian-src.sources
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed -n '/deb.debian.org\/debian$/,/^$/p' /etc/apt/sources.list.d/debian.sources |
                sed 's/^Types: deb$/Types: deb-src/' >/tmp/ovgame-src.$$
            printf 'Types: deb-src\n' | cat - /tmp/ovgame-src.$$ | awk 'NR==1 || !/^Types:/' |
                "${sudo_cmd[@]}" tee "$src_list" >/dev/null
            rm -f /tmp/ovgame-src.$$
        else
            grep -h '^deb http' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
                "${sudo_cmd[@]}" tee "$src_list" >/dev/null
        fi
        "${sudo_cmd[@]}" apt-get update -qq
    fi
    work=$(mktemp -d) && chmod 755 "$work"
    (cd "$work" && apt-get source --download-only -qq lua5.1)
    echo "$lua_sha256  $work/lua5.1_5.1.5.orig.tar.gz" | sha256sum -c --quiet
    (cd "$work" && dpkg-source -x lua5.1_5.1.5-*.dsc lua >/dev/null)
    mkdir -p "$lua_cache"
    rm -rf "$lua_dir" && mv "$work/lua" "$lua_dir"
    rm -rf "$work"
    echo "Lua 5.1.5 sources in $lua_dir"
fi
