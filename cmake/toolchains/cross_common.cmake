# What every cross build here shares, included by its toolchain file once that has set
# trelquin_cross_root: the target's libraries and headers are looked for under that root only
# (the build's own programs on the host), and the programs are linked statically, so that they
# run under their emulator as they are, with no target libraries beside them.
set(CMAKE_FIND_ROOT_PATH ${trelquin_cross_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
