# The compiler warnings, as two INTERFACE targets that other targets link
# PRIVATE: tamberlin_warnings for all code, and tamberlin_strict_warnings for
# the library, which handles file offsets. An implicit narrowing there is
# exactly the kind of bug that lets a hostile length wrap around.
add_library(tamberlin_warnings INTERFACE)
add_library(tamberlin_strict_warnings INTERFACE)
target_link_libraries(tamberlin_strict_warnings INTERFACE tamberlin_warnings)

if(MSVC)
  target_compile_options(tamberlin_warnings INTERFACE /W4 /permissive-)
  # Conversions that lose data or change sign, which /W4 leaves off.
  target_compile_options(tamberlin_strict_warnings INTERFACE /w14242 /w14245 /w14254 /w14365 /w14388 /w14456 /w14457)
  if(TAMBERLIN_WERROR)
    target_compile_options(tamberlin_warnings INTERFACE /WX)
  endif()
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(tamberlin_warnings INTERFACE -Wall -Wextra -Wpedantic)
  target_compile_options(tamberlin_strict_warnings INTERFACE -Wshadow -Wconversion -Wsign-conversion)
  if(TAMBERLIN_WERROR)
    target_compile_options(tamberlin_warnings INTERFACE -Werror)
  endif()
endif()
