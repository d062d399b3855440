#!/usr/bin/env bash
# Windows, from Linux: cross-builds the desktop program, tamberlin-cli and
# every test for 64-bit and 32-bit Windows with MinGW-w64 (the presets
# windows-x64 and windows-x86), runs the 64-bit tests under Wine on a
# virtual display (the library's, tamberlin-cli's with a comparison of every
# byte it writes with the Linux build's, and the windows' on the Win32
# backend), and makes the release: a ZIP and an installer per architecture,
# the 64-bit installer tried under Wine. The 32-bit build is compiled with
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
# the licence at its top, the texts with Windows' line ends, and an
# installer of the same.
package() { # PRESET ARCH
  nice cmake --build --preset "$1" --target package installer >/dev/null
  local zip listing
  zip=$(ls "build-$1"/tamberlin-*-"$2".zip)
  listing=$(cmake -E tar tf "$zip" | sort)
  echo "$listing"
  for name in tamberlin.exe tamberlin-cli.exe tamberlin-thumbnails.dll README.txt LICENSE.txt; do
    grep -qx "$name" <<<"$listing" || { echo "$zip lacks $name at its top" >&2; exit 1; }
  done
  local readme
  readme=$(mktemp -d)
  (cd "$readme" && cmake -E tar xf "$OLDPWD/$zip" README.txt)
  grep -q $'\r$' "$readme/README.txt" || { echo "$zip's README.txt lacks Windows' line ends" >&2; exit 1; }
  rm -rf "$readme"
  echo "Release: $zip $(ls "build-$1"/tamberlin-*-"$2"-setup.exe)"
}
step package windows-x64 win64
step package windows-x86 win32

# The 64-bit installer as a user without administrator rights runs it,
# silently: the files, the Start-menu shortcut, the entry under Apps and
# .x3f's thumbnails and "Open with", then the uninstaller removes them all
# again.
try_installer() {
  local setup wine=/usr/lib/wine/wine64
  setup=$(ls build-windows-x64/tamberlin-*-win64-setup.exe)
  # /D= takes the folder unquoted, so one without spaces.
  local folder='C:\users\Public\TamberlinTest'
  local unix="$WINEPREFIX/drive_c/users/Public/TamberlinTest"
  local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tamberlin'
  local shortcut
  rm -rf "$unix"
  "$wine" "$setup" /S "/D=$folder" </dev/null
  for name in tamberlin.exe tamberlin-cli.exe tamberlin-thumbnails.dll README.txt LICENSE.txt Uninstall.exe; do
    [ -f "$unix/$name" ] || { echo "the installer did not install $name" >&2; return 1; }
  done
  shortcut=$(find "$WINEPREFIX/drive_c/users" -path '*Start Menu/Programs/Tamberlin.lnk' | head -n1)
  [ -n "$shortcut" ] || { echo "the installer made no Start-menu shortcut" >&2; return 1; }
  "$wine" reg query "$key" /v UninstallString </dev/null | grep -q 'Uninstall.exe' ||
    { echo "the installer did not register its uninstaller" >&2; return 1; }
  # Explorer's thumbnails and "Open with" for .x3f files, the program that
  # opens them left alone.
  local classes='HKCU\Software\Classes'
  local provider="$classes\CLSID\{77FF154D-2E5F-431B-9478-CC29CD73EF6C}"
  local handler="$classes\.x3f\ShellEx\{e357fccd-a995-4576-b01f-234630154e96}"
  "$wine" reg query "$provider\InprocServer32" /ve </dev/null | grep -qi 'TamberlinTest\\tamberlin-thumbnails.dll' ||
    { echo "the installer did not register the thumbnail provider" >&2; return 1; }
  "$wine" reg query "$handler" /ve </dev/null | grep -qi '{77FF154D-2E5F-431B-9478-CC29CD73EF6C}' ||
    { echo "the installer did not give .x3f files the thumbnail provider" >&2; return 1; }
  "$wine" reg query "$classes\.x3f\OpenWithProgids" /v Tamberlin.X3F </dev/null >/dev/null 2>&1 ||
    { echo "the installer did not add Tamberlin to Open with" >&2; return 1; }
  "$wine" reg query "$classes\Tamberlin.X3F\shell\open\command" /ve </dev/null | grep -qi 'tamberlin.exe" "%1"' ||
    { echo "the installer gave Open with no command" >&2; return 1; }
  "$wine" reg query "$classes\.x3f" /ve </dev/null 2>/dev/null | grep -i 'REG_SZ' | grep -qvi 'value not set' &&
    { echo "the installer claimed .x3f files" >&2; return 1; }
  # The uninstaller runs from a copy of itself, and returns at once.
  "$wine" "$unix/Uninstall.exe" /S </dev/null
  for _ in $(seq 300); do [ -e "$unix" ] || [ -e "$shortcut" ] || break; sleep 0.1; done
  [ ! -e "$unix" ] && [ ! -e "$shortcut" ] || { echo "the uninstaller left files behind" >&2; return 1; }
  ! "$wine" reg query "$key" </dev/null >/dev/null 2>&1 || { echo "the uninstaller left its entry" >&2; return 1; }
  for left in "$provider" "$classes\.x3f" "$classes\Tamberlin.X3F"; do
    ! "$wine" reg query "$left" </dev/null >/dev/null 2>&1 || { echo "the uninstaller left $left" >&2; return 1; }
  done
  echo "The installer installs, and the uninstaller removes, as a user without administrator rights"
}
step try_installer
