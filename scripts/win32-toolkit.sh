#!/usr/bin/env bash
# Cross-builds the desktop toolkit's Win32 backend with MinGW-w64 and runs
# its tests under Wine on a virtual display of its own; then renders the
# test forms to build-win64/shots/ to be looked at. Installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${WIN32_TOOLKIT_PACKAGES[@]}"

build=build-win64
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DTAMBERLIN_TOOLKIT_ONLY=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBERLIN_WERROR=$werror >/dev/null
nice cmake --build "$build"

# Wine's 64-bit loader only: 32-bit code cannot run on these machines.
export WINEPREFIX="$PWD/$build/wine" WINELOADER=/usr/lib/wine/wine64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# A display of its own, with a window manager, so that windows are framed,
# activated and stacked as on a desktop.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  kill "$wm" "$xvfb" 2>/dev/null || true
  rm -f "$displayfile"
}
wm=
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$displayfile")"
openbox >/dev/null 2>&1 &
wm=$!

if [ ! -d "$WINEPREFIX" ]; then
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
  # Wine draws the frames itself, as Windows does, instead of the window
  # manager; and the caption buttons need its symbol font.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  "$wineserver" -w
fi

# A server that outlives each test, started before ctest so that its pipes
# are not ctest's: otherwise every test waits seconds for it, some forever.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

status=0
ctest --test-dir "$build" --output-on-failure || status=$?

shots="$PWD/$build/shots"
mkdir -p "$shots"
"$wine" "$build/tests/ui/win32/tamberlin_toolkit_demo.exe" "Z:${shots//\//\\}" </dev/null || status=$?
echo "Pictures of the forms: $shots"
exit $status
