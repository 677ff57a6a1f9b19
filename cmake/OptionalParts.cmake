# Whether the tests and the benchmarks are built (GLAZEWHEEL_TESTS, GLAZEWHEEL_BENCHMARKS), from
# GLAZEWHEEL_BUILD_TESTS and GLAZEWHEEL_BUILD_BENCHMARKS: ON requires their libraries, OFF leaves
# them out, AUTO builds them where their libraries are found. A build from the source archive
# needs only CMake, a compiler and JUCE's own dependencies; the configure step says what it builds.

# glazewheel_optional_part (RESULT SETTING WHAT FOUND HOW)
#   RESULT   the variable set to ON or OFF
#   SETTING  the cache variable's value: ON, OFF or AUTO
#   WHAT     what is built, in words; FOUND whether its libraries are there; HOW what to install
function (glazewheel_optional_part result setting what found how)
    if (setting STREQUAL "AUTO")
        if (found)
            message (STATUS "Glazewheel: building the ${what}")
            set (${result} ON PARENT_SCOPE)
        else()
            message (STATUS "Glazewheel: leaving out the ${what}: ${how} to build them")
            set (${result} OFF PARENT_SCOPE)
        endif()
    elseif (setting)
        set (${result} ON PARENT_SCOPE)
    else()
        message (STATUS "Glazewheel: leaving out the ${what}, as asked")
        set (${result} OFF PARENT_SCOPE)
    endif()
endfunction()

# A cross build compiles GoogleTest from its sources (tests/CMakeLists.txt).
set (GLAZEWHEEL_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources for cross builds")

if (GLAZEWHEEL_BUILD_TESTS STREQUAL "AUTO")
    if (CMAKE_CROSSCOMPILING)
        set (_glazewheel_gtest_found FALSE)
        if (EXISTS "${GLAZEWHEEL_GTEST_SOURCE_DIR}/CMakeLists.txt")
            set (_glazewheel_gtest_found TRUE)
        endif()
    else()
        find_package (GTest QUIET)
        set (_glazewheel_gtest_found ${GTest_FOUND})
    endif()
endif()

glazewheel_optional_part (GLAZEWHEEL_TESTS "${GLAZEWHEEL_BUILD_TESTS}" "tests" "${_glazewheel_gtest_found}"
                          "no GoogleTest was found; install it (Debian: libgtest-dev, for cross builds googletest), or pass -DGLAZEWHEEL_BUILD_TESTS=ON")

# The benchmarks are Linux tools, built with the tests.
if (GLAZEWHEEL_TESTS AND NOT WIN32)
    if (GLAZEWHEEL_BUILD_BENCHMARKS STREQUAL "AUTO")
        find_package (benchmark QUIET)
    endif()

    glazewheel_optional_part (GLAZEWHEEL_BENCHMARKS "${GLAZEWHEEL_BUILD_BENCHMARKS}" "benchmarks" "${benchmark_FOUND}"
                              "no Google Benchmark was found; install it (Debian: libbenchmark-dev), or pass -DGLAZEWHEEL_BUILD_BENCHMARKS=ON")
else()
    set (GLAZEWHEEL_BENCHMARKS OFF)
endif()
