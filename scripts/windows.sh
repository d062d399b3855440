#!/usr/bin/env bash
# Windows, from Linux: cross-builds the library, tamberlin-cli and every test
# for 64-bit and 32-bit Windows with MinGW-w64 (the presets windows-x64 and
# windows-x86), runs the 64-bit tests under Wine, among them a comparison of
# every byte tamberlin-cli writes with the Linux build's, and makes the
# release ZIPs. The 32-bit build is compiled with the same warnings but not
# run: these machines cannot run 32-bit code. Installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${WINDOWS_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

step() {
  local start=$SECONDS
  "$@"
  echo "== $1 ${2:-} took $((SECONDS - start)) s"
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

# Wine's 64-bit loader only, with a prefix of the build's own; the test
# preset sets the same.
build=build-windows-x64
export WINEPREFIX="$PWD/$build/wine" WINELOADER=/usr/lib/wine/wine64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
trap '"$wineserver" -k 2>/dev/null || true' EXIT
if [ ! -d "$WINEPREFIX" ]; then
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
  "$wineserver" -w
fi
# A server that outlives each test, started before ctest so that its pipes
# are not ctest's: otherwise every test waits seconds for it, some forever.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

step ctest --preset windows-x64 -j "$(nproc)"

# The release: one ZIP per architecture, each with the program, the README
# and the licence.
package() { # PRESET ARCH
  nice cmake --build --preset "$1" --target package >/dev/null
  local zip listing
  zip=$(ls "build-$1"/tamberlin-*-"$2".zip)
  listing=$(cmake -E tar tf "$zip" | sort)
  echo "$listing"
  for name in tamberlin-cli.exe README.txt LICENSE.txt; do
    grep -qx "[^/]*/$name" <<<"$listing" || { echo "$zip lacks $name" >&2; exit 1; }
  done
  echo "Release: $zip"
}
package windows-x64 win64
package windows-x86 win32
