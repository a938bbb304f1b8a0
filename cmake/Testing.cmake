if(CMAKE_CROSSCOMPILING)
    set(TPZ_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources, for cross builds")
    set(INSTALL_GTEST OFF)
    add_subdirectory("${TPZ_GOOGLETEST_SOURCES}" googletest EXCLUDE_FROM_ALL SYSTEM)
    foreach(library gtest gtest_main gmock)
        target_compile_options(${library} PRIVATE -w -O0)
    endforeach()
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# The simulator's stand-in driver libraries are built into this folder, under the drivers' file names.
set(TPZ_SIMULATED_DRIVERS_DIR "${PROJECT_BINARY_DIR}/simulated-drivers")
if(WIN32)
    set(TPZ_SIMULATOR_ENVIRONMENT "WINEPATH=${TPZ_SIMULATED_DRIVERS_DIR}")
else()
    set(TPZ_SIMULATOR_ENVIRONMENT "LD_LIBRARY_PATH=${TPZ_SIMULATED_DRIVERS_DIR}")
endif()

# The stand-ins add themselves to this target; the tests that start threads to the next.
add_custom_target(simulated_drivers)
add_custom_target(threaded_tests)

# tpz_add_test(<name> SOURCES <file>... [USES <target>...] [SIMULATED_DRIVERS] [THREADED])
# A GoogleTest program. SIMULATED_DRIVERS puts the stand-ins first on its library search path;
# THREADED also runs it under ThreadSanitizer.
function(tpz_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "SIMULATED_DRIVERS;THREADED" "" "SOURCES;USES")
    add_executable(${name} ${arg_SOURCES})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PRIVATE ${arg_USES} GTest::gmock GTest::gtest_main)
    target_compile_options(${name} PRIVATE -O0)

    set(properties "")
    if(arg_SIMULATED_DRIVERS)
        add_dependencies(${name} simulated_drivers)
        list(APPEND properties ENVIRONMENT "${TPZ_SIMULATOR_ENVIRONMENT}")
    endif()
    if(arg_THREADED)
        add_dependencies(threaded_tests ${name})
        list(APPEND properties LABELS threaded)
    endif()
    if(WIN32)
        # Starting a process under Wine takes longer than most tests do.
        add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name} PROPERTIES TIMEOUT 600 ${properties})
    else()
        gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             NO_PRETTY_VALUES PROPERTIES ${properties})
    endif()
endfunction()
