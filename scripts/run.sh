#!/usr/bin/env bash
# Builds the desktop program and tamberlin-cli, and launches the program.
# It builds them in the folder scripts/test.sh builds everything in (the
# "test" preset, in build/), so that either command run after the other
# only has what changed to build; the tests, the fuzz targets' replays and
# the benchmark are left to scripts/test.sh. Installs missing packages
# first: those the build needs, and GoogleTest, which configuring that
# folder asks for.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}" "${GTEST_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake --preset test -DTAMBERLIN_WERROR=$werror >/dev/null
cmake --build --preset test --target tamberlin tamberlin-cli
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built. There is no desktop session here to show the window in;" >&2
  echo "the command-line companion is build/cli/tamberlin-cli (try --help)." >&2
  exit 1
fi
exec build/ui/tamberlin
