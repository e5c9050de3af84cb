# A cross build for another Linux with Debian's cross g++ for `trelquin_cross_triplet`, linked
# statically and run under qemu-user (`trelquin_cross_qemu`): ctest runs each test program
# through it. Included by the toolchain file of each target once it has set those two and
# CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${trelquin_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${trelquin_cross_triplet}-g++)

set(trelquin_cross_root /usr/${trelquin_cross_triplet})
include(${CMAKE_CURRENT_LIST_DIR}/cross_common.cmake)

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TRELQUIN_QEMU ${trelquin_cross_qemu} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TRELQUIN_QEMU})
endif()
