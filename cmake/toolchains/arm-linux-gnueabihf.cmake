# Cross build for arm-linux-gnueabihf with Debian's cross g++ (g++-arm-linux-gnueabihf), linked
# statically and run under qemu-user (qemu-arm): ctest runs each test program through it.
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(trelquin_cross_triplet arm-linux-gnueabihf)
set(trelquin_cross_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux_qemu.cmake)
