# Helpers that keep each folder's CMakeLists short: a library is every .cpp of its folder.

# The standard headers are parsed once, into a precompiled header every library reuses.
# SDL's flags define _REENTRANT (a no-op for glibc); defined everywhere it keeps that header valid in all.
add_compile_definitions(_REENTRANT)
add_library(tessarin_std_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/StdPch.cpp)
target_precompile_headers(tessarin_std_pch PRIVATE
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstring> <functional> <map>
    <memory> <mutex> <string> <thread> <unordered_map> <utility> <vector>)

# tessarin_library(NAME DIR [DEPS ...]): a static library of DIR's sources, linking DEPS publicly.
function(tessarin_library name dir)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARGN})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_precompile_headers(${name} REUSE_FROM tessarin_std_pch)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# tessarin_test(NAME DIR [LABELS label...] DEPS ...): one GoogleTest program of DIR's sources.
function(tessarin_test name dir)
    cmake_parse_arguments(T "" "" "LABELS;DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_precompile_headers(${name} REUSE_FROM tessarin_testsupport)
    target_link_libraries(${name} PRIVATE ${T_DEPS} tessarin_testsupport GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        TESSARIN_MAIN_DIR="${TESSARIN_MAIN_DIR}/"
        TESSARIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}/"
        TESSARIN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/")
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    # Leaks inside the system's GL, X and D-Bus libraries are theirs, not ours.
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0;SDL_AUDIODRIVER=dummy")
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
    add_dependencies(${name} mainfolder)
endfunction()
