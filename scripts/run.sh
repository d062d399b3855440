#!/usr/bin/env bash
# Builds Tamberlin and launches it. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
if [ -x build/ui/tamberlin ]; then
  exec build/ui/tamberlin
fi
exec build/cli/tamberlin-cli --help
