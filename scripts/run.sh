#!/usr/bin/env bash
# Builds Tamberlin (the "app" preset, in build-app) and launches it.
# Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}"

cmake --preset app >/dev/null
cmake --build --preset app
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built. There is no desktop session here to show the window in;" >&2
  echo "the command-line companion is build-app/cli/tamberlin-cli (try --help)." >&2
  exit 1
fi
exec build-app/ui/tamberlin
