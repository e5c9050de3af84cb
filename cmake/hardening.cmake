# Debian's usual hardening, on by default: a position-independent executable, stack
# protection of the functions that hold arrays, the checked forms of the C library's memory
# and string functions, and a read-only relocation table bound at start-up. None of it
# changes what the program writes. Left out under the sanitizers, which check the same
# faults themselves, and where the compiler or the linker does not take the flags.
option(TRELQUIN_HARDENING "Build with stack protection, _FORTIFY_SOURCE=2, PIE and full RELRO" ON)

if(TRELQUIN_HARDENING AND NOT TRELQUIN_SANITIZE AND NOT TRELQUIN_SANITIZE_THREAD
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT MSVC)
  include(CheckPIESupported)
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)

  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  check_cxx_compiler_flag(-fstack-protector-strong TRELQUIN_HAS_STACK_PROTECTOR_STRONG)
  if(TRELQUIN_HAS_STACK_PROTECTOR_STRONG)
    add_compile_options(-fstack-protector-strong)
    # MinGW keeps the stack checks, and the checked memory functions, in libssp, which the
    # driver links only when it sees the flag.
    if(MINGW)
      add_link_options(-fstack-protector-strong)
    endif()
  endif()

  # _FORTIFY_SOURCE needs optimisation (without it the C library warns), and a value the
  # user's flags already give is kept.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()

  check_linker_flag(CXX "LINKER:-z,relro,-z,now" TRELQUIN_HAS_RELRO_NOW)
  if(TRELQUIN_HAS_RELRO_NOW)
    add_link_options("LINKER:-z,relro,-z,now")
  endif()
endif()
