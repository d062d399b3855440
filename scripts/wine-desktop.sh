#!/usr/bin/env bash
# Wine's 64-bit loader on a virtual display of its own, with a window
# manager, so that windows are framed, activated and stacked as on a
# desktop. Run as scripts/wine-desktop.sh COMMAND [ARGUMENT...] (ctest, or
# /usr/lib/wine/wine64 PROGRAM.exe): exits with the command's status. Or
# source it and call wine_desktop_start, then wine_desktop_stop. WINEPREFIX
# names the prefix (made if missing); the display and Wine's server are
# ended afterwards.

wine_desktop_start() {
  : "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
  export WINEPREFIX WINELOADER=/usr/lib/wine/wine64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
  local displayfile
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  wine_desktop_xvfb=$!
  for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$displayfile")"
  rm -f "$displayfile"
  [ "$DISPLAY" != ":" ] || { echo "Xvfb did not start" >&2; return 1; }
  openbox >/dev/null 2>&1 &
  wine_desktop_wm=$!

  # Wine draws the frames itself, as Windows does, instead of the window
  # manager; the caption buttons need its symbol font.
  local ready="$WINEPREFIX/.tamberlin-desktop"
  if [ ! -e "$ready" ]; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    "$wineserver" -w
    touch "$ready"
  fi
  # A server that outlives each program, started here so that its pipes
  # are not those of the command: otherwise every test under ctest waits
  # seconds for it, some forever.
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
}

wine_desktop_stop() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  kill "${wine_desktop_wm:-}" "${wine_desktop_xvfb:-}" 2>/dev/null || true
  wine_desktop_wm= wine_desktop_xvfb=
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  trap wine_desktop_stop EXIT
  wine_desktop_start
  status=0
  "$@" || status=$?
  exit $status
fi
