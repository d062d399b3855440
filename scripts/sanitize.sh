#!/usr/bin/env bash
# Builds the library, the command line and every test with AddressSanitizer
# and UndefinedBehaviorSanitizer (clang; the "sanitize" preset, in
# build-asan), and runs the tests there. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
# The desktop program and its tests are left out: Qt's libraries are not
# built with the sanitizers, so they would report what they cannot check.
cmake --preset sanitize -DTAMBERLIN_WERROR=$werror >/dev/null
cmake --build --preset sanitize

# Any report fails the test it happens in; leaks count too (the preset sets
# ASAN_OPTIONS and UBSAN_OPTIONS).
ctest --preset sanitize -j "$(nproc)"
