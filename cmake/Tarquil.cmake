# Shared helpers for the per-folder library targets.

# Warnings for our own code only.
function(tarquil_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# One static library per folder: every .cpp and .h in the folder is part of it.
function(tarquil_library target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  tarquil_warnings(${target})
endfunction()

# One test executable per library, from every .cpp in the test folder, with the shared main.
function(tarquil_test target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _sources)
    return()
  endif()
  add_executable(${target} ${_sources})
  target_link_libraries(${target} PRIVATE tarquil_testmain ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE TARQUIL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  tarquil_warnings(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# One bench program per folder.
function(tarquil_bench target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${target} ${_sources})
  target_link_libraries(${target} PRIVATE tarquil_benchmain ${ARG_DEPENDS} benchmark::benchmark)
  tarquil_warnings(${target})
endfunction()

set(TARQUIL_FUZZ_SECONDS 60 CACHE STRING "Length of the bounded fuzz runs in CTest, in seconds")

# One libFuzzer target per fuzz folder, from every .cpp in it, and its bounded run as the CTest entry
# <target>_bounded: inputs of MAX_LEN bytes at most, TIMEOUT seconds per input, the kept inputs of
# CORPUS read only (new inputs and crash files go to the build tree), ENVIRONMENT for the run.
function(tarquil_fuzz target)
  cmake_parse_arguments(ARG "" "CORPUS;MAX_LEN;TIMEOUT" "DEPENDS;ENVIRONMENT" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${_sources})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS})
  tarquil_warnings(${target})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/corpus)
  add_test(NAME ${target}_bounded
    COMMAND ${target} -max_total_time=${TARQUIL_FUZZ_SECONDS} -max_len=${ARG_MAX_LEN} -rss_limit_mb=2048
      -timeout=${ARG_TIMEOUT} -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/
      ${CMAKE_CURRENT_BINARY_DIR}/corpus ${ARG_CORPUS})
  set_tests_properties(${target}_bounded PROPERTIES TIMEOUT 600 ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()
