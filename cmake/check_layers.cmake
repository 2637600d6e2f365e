# Fails when a source file includes a header of a layer above its own.
#
#   cmake -DSOURCE_DIR=<dir> -DLAYERS=<bottom>,<next>,...,<top> -P check_layers.cmake
#
# Each directory right below SOURCE_DIR is a layer; LAYERS names them from the bottom up, and
# layers joined by "+" stand on one level and may include each other. A file may include its own
# layer and the layers below it. Files directly in SOURCE_DIR (the program's entry) may include
# any layer. Every project include names its layer ("dos/platform.h"); an include of a directory
# that is no layer is a fault too, so that a new directory gets its place in the order.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SOURCE_DIR OR NOT DEFINED LAYERS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<dir> -DLAYERS=<bottom>,...,<top> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

string(REPLACE "," ";" levels "${LAYERS}")
set(level 0)
foreach(step IN LISTS levels)
  string(REPLACE "+" ";" members "${step}")
  foreach(layer IN LISTS members)
    set(level_of_${layer} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)
set(faults "")
set(checked 0)
foreach(file IN LISTS files)
  if(NOT file MATCHES "/")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" layer "${file}")
  if(NOT DEFINED level_of_${layer})
    list(APPEND faults "${file}: its directory \"${layer}\" is no layer")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    math(EXPR checked "${checked} + 1")
    string(REGEX MATCH "^[^/]+/" to "${header}")
    string(REPLACE "/" "" to "${to}")
    if(to STREQUAL "" OR NOT DEFINED level_of_${to})
      list(APPEND faults "${file}: includes \"${header}\", which is in no layer")
    elseif(level_of_${to} GREATER level_of_${layer})
      list(APPEND faults "${file}: includes \"${header}\", a layer above ${layer}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " shown)
  message(FATAL_ERROR "includes against the layer order ${LAYERS}:\n  ${shown}")
endif()
message(STATUS "${checked} includes follow the layer order ${LAYERS}")
