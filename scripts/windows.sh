#!/usr/bin/env bash
# Windows, from Linux: cross-builds the desktop program, tamberlin-cli and
# every test for 64-bit and 32-bit Windows with MinGW-w64 (the presets
# windows-x64 and windows-x86), runs the 64-bit tests under Wine on a
# virtual display (the library's, tamberlin-cli's with a comparison of every
# byte it writes with the Linux build's, and the windows' on the Win32
# backend), and makes the release ZIPs. The 32-bit build is compiled with
# the same warnings but not run: these machines cannot run 32-bit code.
# Installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${WINDOWS_PACKAGES[@]}"
source scripts/wine-desktop.sh

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

step() {
  local start=$SECONDS
  "$@"
  echo "== $* took $((SECONDS - start)) s"
}

# tamberlin-cli for Linux, without the desktop program, to compare with.
linux=build-windows-linux
linux_cli() {
  cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBERLIN_BUILD_GUI=OFF \
    -DTAMBERLIN_BUILD_TESTS=OFF -DTAMBERLIN_WERROR=$werror >/dev/null
  nice cmake --build "$linux" --target tamberlin-cli
}
windows() { # PRESET
  cmake --preset "$1" -DTAMBERLIN_WERROR=$werror -DTAMBERLIN_LINUX_CLI="$PWD/$linux/cli/tamberlin-cli" >/dev/null
  nice cmake --build --preset "$1"
}
step linux_cli
step windows windows-x64
step windows windows-x86

# Wine's 64-bit loader only, with a prefix of the build's own (the test
# preset names the same), on a display of its own.
export WINEPREFIX="$PWD/build-windows-x64/wine"
trap wine_desktop_stop EXIT
wine_desktop_start

# The tests without windows side by side; those with windows one at a
# time, since windows of two programs on one display take each other's
# activation.
step ctest --preset windows-x64 -LE gui -j "$(nproc)"
step ctest --preset windows-x64 -L gui

# The release: per architecture a ZIP with the programs, the README and
# the licence.
package() { # PRESET ARCH
  nice cmake --build --preset "$1" --target package >/dev/null
  local zip listing
  zip=$(ls "build-$1"/tamberlin-*-"$2".zip)
  listing=$(cmake -E tar tf "$zip" | sort)
  echo "$listing"
  for name in tamberlin.exe tamberlin-cli.exe README.txt LICENSE.txt; do
    grep -qx "[^/]*/$name" <<<"$listing" || { echo "$zip lacks $name" >&2; exit 1; }
  done
  echo "Release: $zip"
}
step package windows-x64 win64
step package windows-x86 win32

