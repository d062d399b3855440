#!/usr/bin/env bash
# Builds Tamberlin and launches it. It builds everything scripts/test.sh
# builds, in the same folder (the "test" preset, in build/), so that either
# command run after the other only has what changed to build. Installs
# missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake --preset test -DTAMBERLIN_WERROR=$werror >/dev/null
cmake --build --preset test
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built. There is no desktop session here to show the window in;" >&2
  echo "the command-line companion is build/cli/tamberlin-cli (try --help)." >&2
  exit 1
fi
exec build/ui/tamberlin
