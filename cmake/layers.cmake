# trelquin_layer(NAME [BELOW...]): the static library trelquin_NAME from src/NAME/*.cpp
# (main.cpp, a program's entry, aside), linked to the libraries it names, which must be
# below it. Its include folder, TRELQUIN_LAYER_INCLUDE_NAME, holds a link to src/NAME and to
# each library below it, and to nothing else.
function(trelquin_layer name)
  set(below ${ARGN})
  set(visible ${name})
  foreach(lower IN LISTS below)
    if(NOT TARGET trelquin_${lower})
      message(FATAL_ERROR "trelquin_${lower} must be defined before trelquin_${name}")
    endif()
    list(APPEND visible ${TRELQUIN_LAYER_VISIBLE_${lower}})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set(TRELQUIN_LAYER_VISIBLE_${name} ${visible} PARENT_SCOPE)

  set(include_dir ${PROJECT_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${include_dir})
  file(MAKE_DIRECTORY ${include_dir})
  foreach(v IN LISTS visible)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${v} ${include_dir}/${v} SYMBOLIC)
  endforeach()
  set(TRELQUIN_LAYER_INCLUDE_${name} ${include_dir} PARENT_SCOPE)

  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/src/${name}/main\\.cpp$")
  add_library(trelquin_${name} STATIC ${sources})
  target_include_directories(trelquin_${name} PRIVATE ${include_dir})
  foreach(lower IN LISTS below)
    target_link_libraries(trelquin_${name} PUBLIC trelquin_${lower})
  endforeach()
  find_package(Threads REQUIRED)
  target_link_libraries(trelquin_${name} PUBLIC Threads::Threads)
endfunction()
