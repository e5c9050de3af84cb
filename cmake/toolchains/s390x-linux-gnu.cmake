# Cross build for s390x-linux-gnu with Debian's cross g++ (g++-s390x-linux-gnu), linked statically
# and run under qemu-user (qemu-s390x): ctest runs each test program through it.
#   cmake -S . -B build-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(trelquin_cross_triplet s390x-linux-gnu)
set(trelquin_cross_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux_qemu.cmake)
