# Compiler flags shared by every target. Many results are exact single-precision values
# computed in a stated order, so floating-point contraction is off and no fast-math.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-strict-aliasing)

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
# Optimisation and debug-information levels, per build type; the CI presets lower them, because
# compile time there is paid on every run (sanitizers and full debug information cost most).
set(OV_RELEASE_FLAGS "-O2 -g1" CACHE STRING "Optimisation flags of RelWithDebInfo builds")
set(OV_DEBUG_FLAGS "-O1 -g" CACHE STRING "Optimisation flags of Debug builds")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "${OV_RELEASE_FLAGS}")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "${OV_RELEASE_FLAGS}")
set(CMAKE_CXX_FLAGS_DEBUG "${OV_DEBUG_FLAGS}")
set(CMAKE_C_FLAGS_DEBUG "${OV_DEBUG_FLAGS}")

# The sanitizer build also carries the fuzzers' coverage hooks when OV_FUZZ is on, so one clang
# build serves the tests under ASan and UBSan and links the libFuzzer targets from the same
# libraries. Undefined behaviour stops the run in both: a fuzzer that reports and carries on
# lets a finding pass.
if(OV_SANITIZE OR OV_FUZZ)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(OV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzz build needs clang (libFuzzer)")
    endif()
    # The coverage hooks go where the fuzzers look: the module libraries (cmake/Modules.cmake,
    # cmake/Lua.cmake) and the fuzz targets (fuzz/). The test, benchmark and tool programs' own
    # code is never fuzzed, and compiles a seventh faster without them.
    set(OV_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
else()
    set(OV_FUZZ_COVERAGE "")
endif()
# Extra flags for the sources of the test and tool programs (not the libraries they test, nor the
# benchmarks, which measure the libraries' flags). The CI clang build drops their debug information with -g0: a sanitizer report still
# names every function, and the library code under test keeps its line tables.
set(OV_PROGRAM_FLAGS "" CACHE STRING "Extra compile flags of test and tool sources")
# ov_program_flags([target]): gives those flags to the target, or to the whole folder.
function(ov_program_flags)
    if(OV_PROGRAM_FLAGS)
        separate_arguments(flags UNIX_COMMAND "${OV_PROGRAM_FLAGS}")
        if(ARGC GREATER 0)
            target_compile_options(${ARGV0} PRIVATE ${flags})
        else()
            add_compile_options(${flags})
        endif()
    endif()
endfunction()
if(OV_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# lld links the test programs several times faster than the default linker.
option(OV_LLD "Link with lld when it is installed" ON)
if(OV_LLD)
    find_program(OV_LLD_PROGRAM NAMES ld.lld)
    if(OV_LLD_PROGRAM)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
