# Whether the test suite is built. TRELQUIN_BUILD_TESTS is AUTO, ON or OFF:
#   AUTO (the default)  the suite is built when GoogleTest is found, and left out otherwise,
#                       so that building the program alone needs no test framework;
#   ON                  the suite is built, and configuring fails without GoogleTest;
#   OFF                 the suite is never built.
# AUTO is decided again at every configure, so installing GoogleTest later is enough.
# Afterwards TRELQUIN_BUILD_TESTS holds ON or OFF for the rest of the configure.
set(TRELQUIN_BUILD_TESTS AUTO CACHE STRING
  "Build the test suite: AUTO (when GoogleTest is found), ON (GoogleTest required) or OFF")
set_property(CACHE TRELQUIN_BUILD_TESTS PROPERTY STRINGS AUTO ON OFF)

if(TRELQUIN_BUILD_TESTS STREQUAL "AUTO")
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(TRELQUIN_BUILD_TESTS ON)
  else()
    set(TRELQUIN_BUILD_TESTS OFF)
    message(STATUS "GoogleTest not found: the test suite is not built "
                   "(-DTRELQUIN_BUILD_TESTS=ON to require it)")
  endif()
elseif(TRELQUIN_BUILD_TESTS)
  set(TRELQUIN_BUILD_TESTS ON)
  find_package(GTest REQUIRED)
else()
  set(TRELQUIN_BUILD_TESTS OFF)
endif()
