# The release for Windows, per architecture: a ZIP, tamberlin-VERSION-win64.zip
# or -win32.zip, holding tamberlin.exe, tamberlin-cli.exe, the README and the
# licence at its top (cmake --build --preset windows-x64 --target package):
# Windows' "Extract All" puts them in a folder named after the ZIP, and any
# other tool in the folder the user unpacks into, as the README says; and an
# installer of the same files, tamberlin-VERSION-win64-setup.exe (--target
# installer). Text files get .txt, which Windows opens with a double-click,
# and Windows' line ends, which every Windows editor shows as lines.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TAMBERLIN_WINDOWS_ARCH win64)
else()
  set(TAMBERLIN_WINDOWS_ARCH win32)
endif()

configure_file(${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tamberlin)
set(CPACK_PACKAGE_VENDOR Tamberlin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tamberlin-${PROJECT_VERSION}-${TAMBERLIN_WINDOWS_ARCH})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The installer: what the ZIP holds, installed into a folder of the build
# and stripped, then packed by NSIS (cmake/tamberlin.nsi).
find_program(TAMBERLIN_MAKENSIS makensis)
if(TAMBERLIN_MAKENSIS)
  set(TAMBERLIN_INSTALLER_FILES ${PROJECT_BINARY_DIR}/installer-files)
  set(TAMBERLIN_INSTALLER ${PROJECT_BINARY_DIR}/tamberlin-${PROJECT_VERSION}-${TAMBERLIN_WINDOWS_ARCH}-setup.exe)
  add_custom_command(
    OUTPUT ${TAMBERLIN_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TAMBERLIN_INSTALLER_FILES}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${TAMBERLIN_INSTALLER_FILES} --strip
    COMMAND ${TAMBERLIN_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DARCH=${TAMBERLIN_WINDOWS_ARCH}
            -DFILES=${TAMBERLIN_INSTALLER_FILES} -DICON=${PROJECT_SOURCE_DIR}/ui/resources/tamberlin.ico
            -DOUTFILE=${TAMBERLIN_INSTALLER} ${PROJECT_SOURCE_DIR}/cmake/tamberlin.nsi
    DEPENDS tamberlin tamberlin-cli ${PROJECT_SOURCE_DIR}/cmake/tamberlin.nsi ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/ui/resources/tamberlin.ico
    COMMENT "Packing the installer ${TAMBERLIN_INSTALLER}"
    VERBATIM)
  add_custom_target(installer DEPENDS ${TAMBERLIN_INSTALLER})
endif()
