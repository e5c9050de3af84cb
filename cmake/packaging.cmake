# Installation and the packages: the Debian package, and for a Windows build a zip of
# trelquin.exe, the README and the licence. The version comes from the project() call in the
# root CMakeLists.txt and from nowhere else.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME trelquin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Everything at the top of one folder: the program is statically linked and needs no DLL.
  install(TARGETS trelquin RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  else()
    message(WARNING "No LICENSE file: the Windows zip goes without the licence")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME trelquin-${PROJECT_VERSION}-windows-x86_64)
  include(CPack)
  return()
endif()

install(TARGETS trelquin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/trelquin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "Trelquin maintainers")
set(CPACK_PACKAGE_CONTACT "Trelquin maintainers <maintainers@trelquin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert pov scene files into raw triangle files")
set(CPACK_PACKAGE_DESCRIPTION "\
Trelquin reads one scene file in the pov scene-description format and
writes every triangle of the scene to standard output in the raw triangle
format: one line of nine numbers per triangle, with the triangle's texture
text on a line of its own ahead of it. It scans the text and does not
evaluate the scene language.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package's dependencies are those of the binary, as dpkg-shlibdeps finds them.
find_program(TRELQUIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TRELQUIN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
