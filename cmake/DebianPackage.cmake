# Tamberlin installed as a Debian package: besides the programs, the desktop
# entry and the icons (ui/CMakeLists.txt), the thumbnailer's entry for the
# desktop's thumbnail factories (thumbnails/CMakeLists.txt), the man pages, made at build time
# from their scdoc sources in docs/man/, tamberlin-cli's bash completion, the
# AppStream metainfo that software centres list the program by, and the
# copyright and changelog. scripts/package.sh packs them with CPack
# (tamberlin_VERSION_ARCH.deb, cpack -G DEB in the "package" preset's
# folder), its dependencies found by dpkg-shlibdeps from the binaries.
set(TAMBERLIN_SCREENSHOTS "https://raw.githubusercontent.com/tamberlin/tamberlin/main/docs/screenshots" CACHE STRING
    "Where software centres fetch the README's pictures of the windows (docs/screenshots/) from")
set(TAMBERLIN_MAINTAINER "The Tamberlin authors <tamberlin@users.noreply.github.com>" CACHE STRING
    "The package's maintainer")

find_program(TAMBERLIN_SCDOC scdoc)
if(TAMBERLIN_SCDOC)
  set(man_default ON)
else()
  set(man_default OFF)
endif()
option(TAMBERLIN_MAN_PAGES "Make and install the man pages (needs scdoc)" ${man_default})

set(pages tamberlin-cli tamberlin-thumbnailer)
if(TAMBERLIN_BUILD_GUI)
  list(APPEND pages tamberlin)
endif()
if(TAMBERLIN_MAN_PAGES)
  if(NOT TAMBERLIN_SCDOC)
    message(FATAL_ERROR "TAMBERLIN_MAN_PAGES needs scdoc (Debian package scdoc)")
  endif()
  set(made)
  foreach(page IN LISTS pages)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.scd)
    set(made_page ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    # Compressed as Debian wants them, without a timestamp.
    add_custom_command(
      OUTPUT ${made_page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND sh -c "'${TAMBERLIN_SCDOC}' < '${source}' | gzip -9n > '${made_page}'"
      DEPENDS ${source}
      COMMENT "Making the man page ${page}(1)"
      VERBATIM)
    list(APPEND made ${made_page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${made})
  install(FILES ${made} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/cli/tamberlin-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tamberlin-cli)

if(TAMBERLIN_BUILD_GUI)
  set(TAMBERLIN_APPSTREAM_ID io.github.tamberlin.tamberlin)
  configure_file(${PROJECT_SOURCE_DIR}/ui/resources/tamberlin.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/${TAMBERLIN_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${TAMBERLIN_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The package's own documents: its copyright, and its changelog compressed.
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND sh -c "gzip -9n < '${PROJECT_SOURCE_DIR}/cmake/debian/changelog' > '${changelog}'"
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tamberlin)

# The compiler's name in each binary is of no use to the package: the
# programs are installed without it, as Debian's own are.
if(CMAKE_OBJCOPY)
  foreach(program tamberlin-cli tamberlin-thumbnailer tamberlin)
    if(TARGET ${program})
      install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")")
    endif()
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamberlin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tamberlin)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "restore damaged Sigma X3F raw files and rescue them from cards")
set(CPACK_PACKAGE_DESCRIPTION
    "Tamberlin helps photographers who shoot Sigma X3F raw files when a memory card
fails or a file will not open. It restores a damaged X3F file into a new,
readable copy, splicing in the camera information of a good file from the same
camera where the file lost its own; extracts the full-size JPEG preview of one
file or of a whole folder; and rescues the photos of a card whose files were
deleted, that was formatted, or that no longer mounts, reading a card's device
through udisks2 as the user.

It never decodes an image and never changes the files it is given. The package
holds the desktop program (Qt), its command-line companion, tamberlin-cli, and
the thumbnailer that shows X3F photos in file managers (GNOME Files, Thunar
and others).")
set(CPACK_PACKAGE_CONTACT "${TAMBERLIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAMBERLIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAMBERLIN_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked: asked over the system bus, for a card the user may not open,
# through libsystemd's sd-bus, loaded only then; and the tool that images a
# failing card first.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, libsystemd0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS gddrescue)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
