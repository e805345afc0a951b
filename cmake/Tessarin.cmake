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

# tessarin_program_globals(NAME DEPS ... [ROWS switch...]): a program's global objects in their fixed
# order, the one shared unit common/globals/programGlobals.cpp compiled with the program's row switches
# (TESSARIN_ROWS_SHIPS, TESSARIN_ROWS_HAND_WEAPON), as object code the program links directly so none of its
# rows can be dropped or reordered by the linker.
function(tessarin_program_globals name)
    cmake_parse_arguments(G "" "" "DEPS;ROWS" ${ARGN})
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/common/globals/programGlobals.cpp)
    foreach(row ${G_ROWS})
        target_compile_definitions(${name} PRIVATE ${row}=1)
    endforeach()
    target_link_libraries(${name} PUBLIC ${G_DEPS})
endfunction()

# tessarin_test(NAME DIR [TIMEOUT seconds] [COST seconds] [LABELS label...] DEPS ...): one GoogleTest
# program of DIR's sources. CTest sees each of its cases as a test of its own, "NAME.Suite.Case", listed from the program when
# CTest starts: a run spreads over every core, and `ctest -R NAME` still picks one program. A case is cut off
# after TESSARIN_TEST_TIMEOUT seconds (or the program's own TIMEOUT); none should need more than a minute
# under the sanitizers. (EACH_CASE, once the way to ask for this, is still accepted and changes nothing.)
include(GoogleTest)
set(TESSARIN_TEST_TIMEOUT 300 CACHE STRING "Seconds before CTest stops one test case")
# Under the sanitizers the tests' and benchmarks' own code is compiled unoptimised: their work is done by the
# libraries, which keep their optimisation, and optimising the test code's many expanded checks would
# take half of the build's time.
if(TESSARIN_SANITIZE)
    set(TESSARIN_TEST_CODE_OPTIONS -O0)
endif()
function(tessarin_test name dir)
    cmake_parse_arguments(T "EACH_CASE" "TIMEOUT;COST" "LABELS;DEPS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT ${TESSARIN_TEST_TIMEOUT})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_compile_options(${name} PRIVATE ${TESSARIN_TEST_CODE_OPTIONS})
    target_precompile_headers(${name} REUSE_FROM tessarin_testsupport)
    target_link_libraries(${name} PRIVATE ${T_DEPS} tessarin_testsupport GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        TESSARIN_MAIN_DIR="${TESSARIN_MAIN_DIR}/"
        TESSARIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}/"
        TESSARIN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/")
    # Leaks inside the system's GL, X and D-Bus libraries are theirs, not ours. (The test main chooses the
    # dummy audio driver itself.)
    set(properties TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
    if(T_COST)
        # What a case of the program usually takes: CTest starts the costliest first.
        list(APPEND properties COST ${T_COST})
    endif()
    if(T_LABELS)
        # One label each: a list would be split apart on its way into the generated test file.
        list(GET T_LABELS 0 label)
        list(APPEND properties LABELS ${label})
    endif()
    # A case of a value-parameterised suite keeps its own name ("Suite.Case/mikasa"), without the value.
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        NO_PRETTY_VALUES
        EXTRA_ARGS --gtest_brief=1
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 300
        PROPERTIES ${properties})
    add_dependencies(${name} mainfolder)
endfunction()
