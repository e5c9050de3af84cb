# Cross build for s390x-linux-gnu with Debian's cross g++ (g++-s390x-linux-gnu), linked statically
# and run under qemu-user (qemu-s390x): ctest runs each test program through it.
#   cmake -S . -B build-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static programs need no target libraries at run time: qemu runs them as they are.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TRELQUIN_QEMU qemu-s390x REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TRELQUIN_QEMU})
endif()
