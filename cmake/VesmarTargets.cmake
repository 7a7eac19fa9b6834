# How the program's own targets are made.
#
# Each layer of the program is one static library, vesmar_<folder>, and its headers are found as
# "<folder>/name.h" through an include root that holds that folder alone (a link in the build
# tree). A target therefore sees exactly the folders of the libraries it links, so a file that
# includes a header of a layer above its own fails to compile; scripts/check-layers.sh catches the
# headers no source of their own layer includes.

# Makes <build>/include-roots/<folder>/<folder> point at the source folder and adds that root to
# `target` (PUBLIC: whoever links the target sees the folder too).
function(vesmar_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# vesmar_layer(<folder> SOURCES <files...> [PUBLIC <libraries...>] [PRIVATE <libraries...>])
# The library of one layer. PUBLIC holds what the layer's headers include (its users need it
# too), PRIVATE what only its sources use.
function(vesmar_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;PUBLIC;PRIVATE")
  set(target vesmar_${folder})
  add_library(${target} STATIC ${ARG_SOURCES})
  vesmar_include_root(${target} ${folder})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  vesmar_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY VESMAR_LAYERS ${target})
endfunction()

# The warnings our own code is held to; third-party headers come in as system headers (imported
# targets) and stay quiet. With VESMAR_WERROR each warning fails the build (CI turns it on).
option(VESMAR_WERROR "Treat warnings in the program's own code as errors" OFF)
function(vesmar_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
                                             $<$<BOOL:${VESMAR_WERROR}>:-Werror>)
  endforeach()
endfunction()
