# Installation and the packages: the Debian package, and for a Windows build a zip. The
# version comes from the project() call in the root CMakeLists.txt and from nowhere else;
# the release date below goes with it.
include(GNUInstallDirs)

if(WIN32)
  # The Windows zip: trelquin.exe, trelquin-mesh.exe, the README and the licence at the top of
  # one folder. The programs are linked statically and need no DLL beside them.
  install(TARGETS trelquin trelquin-mesh RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME trelquin)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME trelquin-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

# The release named by project(VERSION) and its date, as seconds since 1970-01-01 UTC:
# change the two together. The manual page and the package changelog carry this date,
# never the time of the build, so that two builds of one release give the same bytes.
set(TRELQUIN_RELEASE_EPOCH 1797897600)  # 2026-12-22
set(_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${TRELQUIN_RELEASE_EPOCH})  # string(TIMESTAMP) reads it
string(TIMESTAMP TRELQUIN_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TRELQUIN_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_saved_epoch}")

# The manual pages, with the version and the date in their title lines, compressed as Debian
# installs manual pages (gzip -n: no name or time stamp in the file).
set(TRELQUIN_VERSION ${PROJECT_VERSION})
find_program(TRELQUIN_GZIP gzip)
set(TRELQUIN_MAN_PAGES "")
foreach(page trelquin trelquin-mesh)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1.in ${PROJECT_BINARY_DIR}/${page}.1 @ONLY)
  if(TRELQUIN_GZIP)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${page}.1.gz
      COMMAND ${TRELQUIN_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/${page}.1 > ${PROJECT_BINARY_DIR}/${page}.1.gz
      DEPENDS ${PROJECT_BINARY_DIR}/${page}.1
      COMMENT "Compressing the manual page ${page}.1")
    list(APPEND TRELQUIN_MAN_PAGES ${PROJECT_BINARY_DIR}/${page}.1.gz)
  else()
    list(APPEND TRELQUIN_MAN_PAGES ${PROJECT_BINARY_DIR}/${page}.1)
  endif()
endforeach()
if(TRELQUIN_GZIP)
  add_custom_target(trelquin_man ALL DEPENDS ${TRELQUIN_MAN_PAGES})
endif()

install(TARGETS trelquin trelquin-mesh RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TRELQUIN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence beside the binary. The Debian package carries it in its copyright file instead,
# where Debian keeps all licence texts.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT licence)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trelquin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Trelquin maintainers")
set(CPACK_PACKAGE_CONTACT "Trelquin maintainers <maintainers@trelquin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert pov scene files into raw triangle files")
set(CPACK_PACKAGE_DESCRIPTION "\
Trelquin reads one scene file in the pov scene-description format and
writes every triangle of the scene to standard output in the raw triangle
format: one line of nine numbers per triangle, with the triangle's texture
text on a line of its own ahead of it. It scans the text and does not
evaluate the scene language.
.
trelquin-mesh converts raw triangle files into Wavefront OBJ (with a
material file), binary STL or binary PLY, the formats that viewers,
slicers and mesh libraries read.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian revision 1 of the upstream version: the package is not a native one, so its
# changelog is changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(TRELQUIN_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package's dependencies are those of the binary, as dpkg-shlibdeps finds them.
find_program(TRELQUIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TRELQUIN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  if(TRELQUIN_RUNTIME_LINKED_IN)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  endif()
endif()
set(CPACK_STRIP_FILES ON)
if(CMAKE_OBJCOPY)
  set(CPACK_TRELQUIN_OBJCOPY "${CMAKE_OBJCOPY}")
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/remove_comment.cmake)
endif()

# The Debian package's own files: the machine-readable copyright file, with the licence
# notice and terms taken from LICENSE, the changelog and the lintian overrides. They are
# installed only into the package.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _licence_lines)
set(TRELQUIN_LICENSE_TERMS "")
set(_in_terms FALSE)
foreach(_line IN LISTS _licence_lines)
  if(_line MATCHES "^Copyright \\(c\\) (.+)$")
    set(TRELQUIN_COPYRIGHT "${CMAKE_MATCH_1}")
  endif()
  if(_line MATCHES "^Permission is hereby granted")
    set(_in_terms TRUE)
  endif()
  if(_in_terms)
    if(_line STREQUAL "")
      string(APPEND TRELQUIN_LICENSE_TERMS " .\n")
    else()
      string(APPEND TRELQUIN_LICENSE_TERMS " ${_line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" TRELQUIN_LICENSE_TERMS "${TRELQUIN_LICENSE_TERMS}")
set(_deb_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${_deb_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${_deb_dir}/changelog @ONLY)
if(TRELQUIN_GZIP)
  add_custom_command(OUTPUT ${_deb_dir}/changelog.Debian.gz
    COMMAND ${TRELQUIN_GZIP} -9 -n -c ${_deb_dir}/changelog > ${_deb_dir}/changelog.Debian.gz
    DEPENDS ${_deb_dir}/changelog
    COMMENT "Compressing the package changelog")
  add_custom_target(trelquin_deb_changelog ALL DEPENDS ${_deb_dir}/changelog.Debian.gz)
  install(FILES ${_deb_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME}
    COMPONENT debian EXCLUDE_FROM_ALL)
endif()
install(FILES ${_deb_dir}/copyright
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME}
  COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME}
  COMPONENT debian EXCLUDE_FROM_ALL)
# One package of the program and the Debian documents, without the licence component.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)

include(CPack)
