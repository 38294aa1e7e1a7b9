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

# Precompiled headers: GoogleTest and nlohmann-json, which nearly every suite includes, are parsed
# once instead of once per translation unit (a sanitized suite's unit compiles about 8 % faster;
# adding GoogleMock and spdlog to the header made units slower). Suites reuse one PCH
# (korvani_test_pch, tests/CMakeLists.txt), which only works when the macros the headers look at
# match; the suites that link SDL get the _XOPEN_SOURCE family of macros from it, so they reuse
# a second PCH built with SDL's flags (korvani_test_sdl_pch).
option(KORVANI_PCH "Precompile the heavy library headers of the test suites" ON)
set(KORVANI_TEST_PCH_HEADERS <gtest/gtest.h> <nlohmann/json.hpp> <string> <vector>)

# korvani_depends_on(OUT TARGET DEP): whether TARGET links DEP, directly or through its
# libraries (OUT is set to TRUE or FALSE in the caller's scope).
function(korvani_depends_on out target dep)
  set(pending ${target})
  set(seen "")
  set(found FALSE)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL dep)
      set(found TRUE)
      break()
    endif()
    get_target_property(type ${current} TYPE)
    set(libs "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND libs ${interface})
    endif()
    foreach(lib IN LISTS libs)
      # Names of imported or ALIAS targets resolve to their real ones.
      if(TARGET ${lib})
        get_target_property(aliased ${lib} ALIASED_TARGET)
        if(aliased)
          set(lib ${aliased})
        endif()
        list(APPEND pending ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# ccache caches a unit that uses a PCH only with these sloppiness settings (its manual,
# "Precompiled headers"); the targets that build or use one get them through their launcher.
set(KORVANI_PCH_CCACHE_SLOPPINESS "pch_defines,time_macros,include_file_mtime,include_file_ctime")
function(korvani_pch_launcher target)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
                 CCACHE_SLOPPINESS=${KORVANI_PCH_CCACHE_SLOPPINESS} ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endfunction()

# korvani_use_test_pch(TARGET...): the suites reuse the PCH that matches their flags. Called once
# every suite is defined (their libraries must be known).
function(korvani_use_test_pch)
  if(NOT KORVANI_PCH OR NOT TARGET korvani_test_pch)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    korvani_pch_launcher(${target})
    korvani_depends_on(with_sdl ${target} korvani_sdl)
    target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json)
    if(with_sdl)
      target_precompile_headers(${target} REUSE_FROM korvani_test_sdl_pch)
    else()
      target_precompile_headers(${target} REUSE_FROM korvani_test_pch)
    endif()
  endforeach()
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
  # Sixteen sources a batch: a suite's units share GoogleTest's and the records' templates, and
  # two batches of eight merged compile in about seven eighths of their time apart.
  set_property(TARGET ${name} PROPERTY UNITY_BUILD_BATCH_SIZE 16)
  set_property(GLOBAL APPEND PROPERTY KORVANI_TEST_TARGETS ${name})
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
