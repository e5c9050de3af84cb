# GoogleTest for the test programs: GTest::gtest and GTest::gtest_main.
#
# A native build takes Debian's libgtest-dev. A cross build cannot link the host's
# libraries: it builds GoogleTest here from the sources of Debian's googletest package,
# with the same compiler and flags as the tests.
option(TRELQUIN_GTEST_FROM_SOURCE "Build GoogleTest from TRELQUIN_GTEST_SOURCE_DIR"
       ${CMAKE_CROSSCOMPILING})
set(TRELQUIN_GTEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources (Debian's googletest package)")

if(NOT TRELQUIN_GTEST_FROM_SOURCE)
  find_package(GTest REQUIRED)
  return()
endif()

if(NOT EXISTS ${TRELQUIN_GTEST_SOURCE_DIR}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${TRELQUIN_GTEST_SOURCE_DIR}: "
                      "install Debian's googletest package, or set TRELQUIN_GTEST_SOURCE_DIR")
endif()
# Nothing of GoogleTest goes into the install tree or a package.
set(INSTALL_GTEST OFF)
add_subdirectory(${TRELQUIN_GTEST_SOURCE_DIR}/googletest ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
# Our warning flags (and -Werror) are for this project's code, not for GoogleTest's.
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS -w)
