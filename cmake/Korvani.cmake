# Helpers shared by every module.

# Sources whose file-local names (anonymous namespaces, statics, local macros) clash with another
# source of their target when the two share a unity batch; they are compiled on their own.
# A coroutine whose frame holds a lambda also trips GCC's -Wsubobject-linkage inside a batch.
set(KORVANI_UNITY_SKIP
    src/backend/login_dialogs.cpp
    src/engine/engine.cpp
    src/engine/sdl/sound_synth.cpp
    src/engine/sdl/sprite_library.cpp
    src/online/mode_dialogs.cpp
    src/online/multiplayer_mode_dialog.cpp
    src/online/player_searching.cpp
    src/records/wire.cpp
    tests/api/server_process_test.cpp
    tests/online/paid_match_test.cpp
    tests/rules/moves_golden_test.cpp
    tests/rules/signature_test.cpp)

# korvani_unity_skip(TARGET): keeps the sources listed above out of TARGET's unity batches.
function(korvani_unity_skip target)
  list(TRANSFORM KORVANI_UNITY_SKIP PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE skipped)
  set_source_files_properties(${skipped} TARGET_DIRECTORY ${target}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# korvani_library(NAME DIR [DEPS ...]): a static library of every .cpp below DIR (recursively),
# whose headers are included as "module/header.h" from src/ (or server/).
function(korvani_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/server)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  korvani_unity_skip(${name})
endfunction()

# korvani_test(NAME [SOURCES ...] DEPS ...): one GoogleTest executable, its tests registered with
# ctest one by one. Without SOURCES it takes every *_test.cpp of the calling directory.
function(korvani_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS;SOURCES;LABELS" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  korvani_unity_skip(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# korvani_bench(NAME SOURCES ... DEPS ...): one Google Benchmark executable.
function(korvani_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
