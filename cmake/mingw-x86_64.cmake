# Cross-compiling for 64-bit Windows with Debian's MinGW-w64; the programs
# run here under Wine (cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAMBERLIN_MINGW x86_64-w64-mingw32)

# The posix thread flavour, by its full name: the plain names are the win32
# flavour, whose C++ library has no std::mutex.
set(CMAKE_C_COMPILER ${TAMBERLIN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMBERLIN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMBERLIN_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TAMBERLIN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked fully static: a program then needs only the DLLs of Windows itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Tests and test discovery run the programs through Wine's 64-bit loader.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
