# Cross-compiling for 64-bit Windows with Debian's MinGW-w64; the programs
# run here under Wine (cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake,
# or the preset windows-x64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAMBERLIN_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)

# Tests and test discovery run the programs through Wine's 64-bit loader.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
