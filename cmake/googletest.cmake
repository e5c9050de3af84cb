# GoogleTest for the test programs, GTest::gtest and GTest::gtest_main, as cmake/testing.cmake
# decided: Debian's libgtest-dev, or for a cross build GoogleTest built here from Debian's
# sources, with the same compiler and flags as the tests.
if(NOT TRELQUIN_GTEST_FROM_SOURCE)
  find_package(GTest REQUIRED)
  return()
endif()

# Nothing of GoogleTest goes into the install tree or a package.
set(INSTALL_GTEST OFF)
add_subdirectory(${TRELQUIN_GTEST_SOURCE_DIR}/googletest ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
# Our warning flags (and -Werror) are for this project's code, not for GoogleTest's.
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS -w)
