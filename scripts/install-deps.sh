#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the fuzz targets (clang and its
# libFuzzer runtime) and the demo need, when they are missing. libx11-dev: the SDK headers are
# checked to compile after <X11/Xlib.h>, as in a desktop host. vim-tiny: the file watcher's
# tests save files with a real vim. qt6-base-dev: the Qt 6 adapter, its example and its tests
# (offscreen); fonts-dejavu-core: the fonts the example's screenshot is drawn with.
# As root it runs apt-get; otherwise it prints the command to run and fails.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config git rapidjson-dev libunwind-dev libdw-dev
          libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev lldb
          clang libclang-rt-14-dev libx11-dev vim-tiny qt6-base-dev fonts-dejavu-core)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
