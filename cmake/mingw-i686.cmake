# Cross-compiling for 32-bit Windows, which runs on every Windows, with
# Debian's MinGW-w64 (the preset windows-x86). These machines cannot run
# 32-bit code at all, not even under Wine: the build is compiled and linked,
# with the same warnings as errors, but its tests are not run here.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TAMBERLIN_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
