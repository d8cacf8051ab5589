# Checks the layer order of the sources: no #include under SOURCE_DIR names a
# folder above its own, nor another folder on the same step. Run by CTest:
#
#   cmake -DSOURCE_DIR=<path to src> -P tools/check_layers.cmake
#
# It prints every offending include (file and line text) and fails. A file in
# a folder that has no place in the order fails too, so a new folder is placed
# before it is used. Includes that name no folder of the order (system and
# library headers, a header of the same folder) are not looked at.
#
# With -DEXPECT_VIOLATIONS=<file;file...> (paths relative to SOURCE_DIR) it
# checks itself instead: it passes exactly when those files, and no others,
# hold an offending include.

# Lowest first; folders on one step are separated by "|".
set(steps platform json graph journal blob model board zones "timeline|notes" workspace "demo|extension")

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not a folder: '${SOURCE_DIR}'")
endif()

set(rank 0)
foreach(step IN LISTS steps)
  string(REPLACE "|" ";" folders "${step}")
  foreach(folder IN LISTS folders)
    set(rank_of_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)

set(offenders)
set(report)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(folder STREQUAL source OR NOT DEFINED rank_of_${folder})
    list(APPEND offenders "${source}")
    string(APPEND report "  ${source}: its folder has no place in the layer order\n")
    continue()
  endif()
  set(own ${rank_of_${folder}})
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    set(target "")
    if(header MATCHES "^\\.\\./")
      set(target "..")
    elseif(header MATCHES "^([^/]+)/")
      set(target "${CMAKE_MATCH_1}")
    endif()
    if(target STREQUAL "" OR target STREQUAL folder)
      continue()
    endif()
    if(target STREQUAL ".." OR (DEFINED rank_of_${target} AND NOT rank_of_${target} LESS own))
      list(APPEND offenders "${source}")
      string(STRIP "${line}" shown)
      string(APPEND report "  ${source}: ${shown}\n")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES offenders)

if(DEFINED EXPECT_VIOLATIONS)
  set(expected ${EXPECT_VIOLATIONS})
  list(SORT expected)
  if(NOT offenders STREQUAL expected)
    message(FATAL_ERROR "check_layers: expected offenders '${expected}', found '${offenders}':\n${report}")
  endif()
  message(STATUS "check_layers: found exactly the expected offenders:\n${report}")
  return()
endif()

if(offenders)
  string(REPLACE ";" " <- " order "${steps}")
  message(FATAL_ERROR "Includes that run up the layer order (${order}):\n${report}")
endif()
list(LENGTH sources count)
message(STATUS "check_layers: ${count} files keep the layer order")
