# ovra_add_library(NAME FOLDERS... DEPS ...)
# A library made of every .cpp file below the given folders of src/. Sources
# are globbed so that adding a facet needs no build edit; CONFIGURE_DEPENDS
# makes a new file re-run the configuration.
function(ovra_add_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPS" ${ARGN})
  set(sources)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# ovra_add_tests(FOLDER)
# One GoogleTest executable per test folder, from its *_test.cpp files.
function(ovra_add_tests folder)
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  if(NOT found)
    return()
  endif()
  set(target ovra_${folder}_tests)
  add_executable(${target} ${found})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ovra_all GTest::gtest GTest::gmock GTest::gtest_main)
  # GoogleTest and the standard headers the tests use most are parsed once for
  # every test folder: they were a third of each test's build. Only headers
  # that never change go here, so that an edit of ours rebuilds what includes
  # it and nothing more. The first folder makes them; the others reuse them.
  get_property(pch_owner GLOBAL PROPERTY OVRA_TEST_PCH_OWNER)
  if(pch_owner)
    target_precompile_headers(${target} REUSE_FROM ${pch_owner})
  else()
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <algorithm> <cmath> <cstdint> <filesystem>
                              <functional> <limits> <map> <optional> <random> <set> <string> <vector>)
    set_property(GLOBAL PROPERTY OVRA_TEST_PCH_OWNER ${target})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "OVRA_TEST_HELPER=$<TARGET_FILE:${target}>")
endfunction()
