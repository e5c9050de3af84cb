# Run by CPack on the staged files before it builds the package: removes the .comment and
# .note sections, which name the compilers and take no part in running the program, from the
# stripped binary, as Debian's own package tools do.
file(GLOB_RECURSE _binaries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER _binaries INCLUDE REGEX "/bin/trelquin$")
if(NOT _binaries)
  message(FATAL_ERROR "no bin/trelquin under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(_binary IN LISTS _binaries)
  execute_process(
    COMMAND "${CPACK_TRELQUIN_OBJCOPY}" --remove-section=.comment --remove-section=.note "${_binary}"
    RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${_binary}")
  endif()
endforeach()
