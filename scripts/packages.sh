# The Debian packages the build and the tests need; sourced by the scripts.
BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libcli11-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  fonts-dejavu-core
)
# Sanitizer builds and libFuzzer: clang and its runtime libraries.
SANITIZER_PACKAGES=(
  clang-14 libclang-rt-14-dev
)
