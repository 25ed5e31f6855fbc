# Test helpers shared by every folder.
#
#   tarvo_add_gtest(NAME SOURCES a_test.cpp ... LIBS lib ... [LABELS l ...])
#     one GoogleTest executable, registered as one ctest test; runs natively on Linux and under
#     wine (CMAKE_CROSSCOMPILING_EMULATOR) for the Windows preset.
#   tarvo_add_fuzzer(NAME SOURCES f.cpp LIBS lib ... [SECONDS n] [MAX_LEN bytes])
#     a libFuzzer target, built and run only in the fuzz preset (clang, TARVO_FUZZ=ON); MAX_LEN
#     raises the largest input libFuzzer makes (4096 bytes by default).

if(NOT TARVO_FUZZ)
  # GoogleTest from the sources of Debian's googletest package, so both presets use the same one.
  set(TARVO_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${TARVO_GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

set(TARVO_TEST_DIR ${CMAKE_BINARY_DIR}/tests)

function(tarvo_add_gtest name)
  if(TARVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tarvo_test_support GTest::gmock_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVO_TEST_DIR})
  add_test(NAME ${name} COMMAND ${name})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

function(tarvo_add_fuzzer name)
  if(NOT TARVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SECONDS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  set(max_len)
  if(F_MAX_LEN)
    set(max_len -max_len=${F_MAX_LEN})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVO_TEST_DIR})
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 ${max_len}
           ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()

# The support every test links (tests/support): temporary folders, the program folder, child
# processes. One posix and one win32 file each, picked here; the Windows side converts text with
# the platform library's functions.
if(NOT TARVO_FUZZ)
  add_library(tarvo_test_support STATIC
    ${CMAKE_SOURCE_DIR}/tests/support/ChildProcess.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/ChildProcess_${TARVO_PLATFORM}.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/TestSupport.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/TestSupport_${TARVO_PLATFORM}.cpp)
  target_include_directories(tarvo_test_support PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(tarvo_test_support PUBLIC GTest::gtest tarvo_platform_core PRIVATE tarvo_platform)
  get_filename_component(_tarvo_shared ${CMAKE_SOURCE_DIR}/../shared ABSOLUTE)
  target_compile_definitions(tarvo_test_support PRIVATE
    TARVO_TEST_BIN_DIR="${TARVO_BIN_DIR}" TARVO_TEST_SHARED_DIR="${_tarvo_shared}")
endif()
