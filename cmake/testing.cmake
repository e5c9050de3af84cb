# Whether the test suite is built. TRELQUIN_BUILD_TESTS is AUTO, ON or OFF:
#   AUTO (the default)  the suite is built when GoogleTest is found, and left out otherwise,
#                       so that building the program alone needs no test framework;
#   ON                  the suite is built, and configuring fails without GoogleTest;
#   OFF                 the suite is never built.
# AUTO is decided again at every configure, so installing GoogleTest later is enough.
# Afterwards TRELQUIN_BUILD_TESTS holds ON or OFF for the rest of the configure.
#
# A native build takes Debian's libgtest-dev. A cross build cannot link the host's
# libraries: it builds GoogleTest from the sources of Debian's googletest package
# (cmake/googletest.cmake), and "found" means those sources are there.
set(TRELQUIN_BUILD_TESTS AUTO CACHE STRING
  "Build the test suite: AUTO (when GoogleTest is found), ON (GoogleTest required) or OFF")
set_property(CACHE TRELQUIN_BUILD_TESTS PROPERTY STRINGS AUTO ON OFF)
option(TRELQUIN_GTEST_FROM_SOURCE "Build GoogleTest from TRELQUIN_GTEST_SOURCE_DIR"
       ${CMAKE_CROSSCOMPILING})
set(TRELQUIN_GTEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources (Debian's googletest package)")

if(TRELQUIN_GTEST_FROM_SOURCE)
  if(EXISTS ${TRELQUIN_GTEST_SOURCE_DIR}/googletest/CMakeLists.txt)
    set(GTest_FOUND TRUE)
  else()
    set(GTest_FOUND FALSE)
  endif()
endif()

if(TRELQUIN_BUILD_TESTS STREQUAL "AUTO")
  if(NOT TRELQUIN_GTEST_FROM_SOURCE)
    find_package(GTest QUIET)
  endif()
  if(GTest_FOUND)
    set(TRELQUIN_BUILD_TESTS ON)
  else()
    set(TRELQUIN_BUILD_TESTS OFF)
    message(STATUS "GoogleTest not found: the test suite is not built "
                   "(-DTRELQUIN_BUILD_TESTS=ON to require it)")
  endif()
elseif(TRELQUIN_BUILD_TESTS)
  set(TRELQUIN_BUILD_TESTS ON)
  if(NOT TRELQUIN_GTEST_FROM_SOURCE)
    find_package(GTest REQUIRED)
  elseif(NOT GTest_FOUND)
    message(FATAL_ERROR "No GoogleTest sources in ${TRELQUIN_GTEST_SOURCE_DIR}: install "
                        "Debian's googletest package, or set TRELQUIN_GTEST_SOURCE_DIR")
  endif()
else()
  set(TRELQUIN_BUILD_TESTS OFF)
endif()
