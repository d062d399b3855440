#!/usr/bin/env bash
# Builds the library, the command line and every test with AddressSanitizer
# and UndefinedBehaviorSanitizer (clang) in build-asan, and runs the tests
# there. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
# The desktop program and its tests are left out: Qt's libraries are not
# built with the sanitizers, so they would report what they cannot check.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_COMPILER=clang++-14 -DTAMBERLIN_SANITIZE=ON -DTAMBERLIN_BUILD_GUI=OFF \
  -DTAMBERLIN_WERROR=$werror >/dev/null
cmake --build build-asan

# Any report fails the test it happens in; leaks count too.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
