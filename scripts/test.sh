#!/usr/bin/env bash
# Builds everything and runs every test (the "test" preset, in build/),
# the fuzz targets' stored corpus among them. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake --preset test -DTAMBERLIN_WERROR=$werror >/dev/null
cmake --build --preset test
ctest --preset test -j "$(nproc)"
