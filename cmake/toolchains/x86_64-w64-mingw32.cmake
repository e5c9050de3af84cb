# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix, the
# posix thread model, for std::thread), linked statically, so that trelquin.exe needs no DLL
# beside it. ctest runs each test program under wine (wine64).
#   cmake -S . -B build-windows --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(trelquin_cross_root /usr/x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross_common.cmake)

# Debian installs wine64 outside the search path. Its own messages ("fixme:...") would
# land on the standard error the tests compare: WINEDEBUG=-all silences them.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TRELQUIN_WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
  find_program(TRELQUIN_ENV env REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TRELQUIN_ENV} WINEDEBUG=-all ${TRELQUIN_WINE64})
endif()
