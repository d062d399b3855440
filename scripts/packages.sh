# The Debian packages the build and the tests need; sourced by the scripts.
BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libcli11-dev
  qt6-base-dev qt6-qpa-plugins qt6-wayland libgl-dev
  fonts-dejavu-core
  libsystemd-dev
  libjpeg62-turbo-dev libpng-dev
)
# GoogleTest is needed to configure the build the tests share with
# scripts/run.sh; the rest only to run the tests.
GTEST_PACKAGES=(
  libgtest-dev libgmock-dev
)
TEST_PACKAGES=(
  "${GTEST_PACKAGES[@]}"
  dbus-daemon
  libimage-exiftool-perl dcraw
  bash-completion
)
# Sanitizer builds and libFuzzer: clang and its runtime libraries.
SANITIZER_PACKAGES=(
  clang-14 libclang-rt-14-dev
)
# Windows builds (scripts/windows.sh): MinGW-w64 for both architectures
# (posix threads), GoogleTest's sources, Wine's 64-bit loader with its
# fonts and a virtual display with a window manager for the windows'
# tests, tamberlin-cli's Linux build to compare with (with the headers
# of the disk service's library and of the thumbnailer's, which the Linux
# build configures), and NSIS for the installer.
WINDOWS_PACKAGES=(
  g++ cmake ninja-build pkg-config libcli11-dev libsystemd-dev libjpeg62-turbo-dev libpng-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  googletest
  wine64 fonts-wine
  xvfb openbox
  nsis
)
# The disk service tried for real (scripts/disk-service.sh): udisks2 with
# polkit (whose text agent, pkttyagent, tamberlin-cli starts) and udev, on
# a bus of the script's own; a user made and removed, and a terminal for
# the password question.
DISK_SERVICE_PACKAGES=(
  udisks2 polkitd udev dbus-daemon systemd
  passwd util-linux bsdutils
)
# The Debian package (scripts/package.sh): its man pages' maker, the
# packaging tools and the checkers, the desktop's menu launcher (gio), a
# virtual display with a window manager to start the installed program on,
# GNOME's thumbnail factory (from Python) to make thumbnails through the
# installed thumbnailer, and the package's recommendation, there before the
# install so that the system's files before it and after the purge compare.
PACKAGE_PACKAGES=(
  scdoc dpkg-dev file fakeroot
  lintian desktop-file-utils appstream
  man-db bash-completion libglib2.0-bin shared-mime-info
  xvfb openbox x11-utils imagemagick xdotool
  python3-gi gir1.2-gnomedesktop-3.0
  udisks2
)
