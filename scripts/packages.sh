# The Debian packages the build and the tests need; sourced by the scripts.
BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libcli11-dev
  qt6-base-dev qt6-qpa-plugins qt6-wayland libgl-dev
  fonts-dejavu-core
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
)
# Sanitizer builds and libFuzzer: clang and its runtime libraries.
SANITIZER_PACKAGES=(
  clang-14 libclang-rt-14-dev
)
