# What the MinGW-w64 toolchain files share: Debian's cross compilers for
# the architecture they name in TAMBERLIN_MINGW, and the libraries of that
# architecture only.
set(CMAKE_SYSTEM_NAME Windows)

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
