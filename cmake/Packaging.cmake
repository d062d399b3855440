# The release for Windows, per architecture: a ZIP, tamberlin-VERSION-win64.zip
# or -win32.zip, holding tamberlin.exe, tamberlin-cli.exe, the README and the
# licence in one folder (cmake --build --preset windows-x64 --target
# package). Text files get .txt, which Windows opens with a double-click.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TAMBERLIN_WINDOWS_ARCH win64)
else()
  set(TAMBERLIN_WINDOWS_ARCH win32)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tamberlin)
set(CPACK_PACKAGE_VENDOR Tamberlin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tamberlin-${PROJECT_VERSION}-${TAMBERLIN_WINDOWS_ARCH})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
