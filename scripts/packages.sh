# The Debian packages the build and the tests need; sourced by the scripts.
BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libcli11-dev
  qt6-base-dev qt6-qpa-plugins qt6-wayland libgl-dev
  fonts-dejavu-core
  libsystemd-dev
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  dbus-daemon
)
# Sanitizer builds and libFuzzer: clang and its runtime libraries.
SANITIZER_PACKAGES=(
  clang-14 libclang-rt-14-dev
)
# The toolkit's Win32 backend: MinGW-w64 (posix threads), Wine's 64-bit
# loader with its fonts, GoogleTest's sources, and a virtual display with a
# window manager.
WIN32_TOOLKIT_PACKAGES=(
  cmake ninja-build
  g++-mingw-w64-x86-64-posix
  wine64 fonts-wine
  googletest
  xvfb openbox
)
