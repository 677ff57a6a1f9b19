# Helpers shared by the plug-in, its tools and its tests.

# The JUCE version actually in use, read from the module sources so that it is right for both the
# installed package and a source tree added with add_subdirectory.
file (STRINGS "${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h" _glazewheel_juce_version_lines
      REGEX "#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) ")
foreach (_line IN LISTS _glazewheel_juce_version_lines)
    string (REGEX MATCH "JUCE_([A-Z_]+) +([0-9]+)" _ "${_line}")
    set (GLAZEWHEEL_JUCE_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
set (GLAZEWHEEL_JUCE_VERSION
     "${GLAZEWHEEL_JUCE_MAJOR_VERSION}.${GLAZEWHEEL_JUCE_MINOR_VERSION}.${GLAZEWHEEL_JUCE_BUILDNUMBER}")
message (STATUS "Glazewheel: JUCE modules ${GLAZEWHEEL_JUCE_VERSION} from ${JUCE_MODULES_DIR}")

# Strict warnings for the project's own sources only: JUCE's module sources are compiled into the
# same targets and are not ours to police. They are errors where GLAZEWHEEL_WERROR is on (in the
# test command and CI); off by default, so that another compiler's new warnings do not stop a build.
get_target_property (GLAZEWHEEL_WARNING_FLAGS juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)

if (GLAZEWHEEL_WERROR)
    list (APPEND GLAZEWHEEL_WARNING_FLAGS $<IF:$<CXX_COMPILER_ID:MSVC>,/WX,-Werror>)
endif()

function (glazewheel_strict_sources)
    set_property (SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${GLAZEWHEEL_WARNING_FLAGS})
endfunction()

# Tests compare floats exactly on purpose: their point is bit-exact results.
function (glazewheel_strict_test_sources)
    set_property (SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${GLAZEWHEEL_WARNING_FLAGS}
                  $<$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>>:-Wno-float-equal>)
endfunction()

# The engine's float arithmetic is specified step by step, and the reference model's follows it: a
# fused multiply-add would change the rounding of a result, so no compiler may contract one in the
# plug-in or in any program that compiles the engine or the model.
set (GLAZEWHEEL_EXACT_FLOAT_FLAGS
     $<$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>,$<CXX_COMPILER_ID:AppleClang>>:-ffp-contract=off>)

# The same for everything the build compiles, JUCE's code, the clients and the tools included: GCC
# contracts by default wherever the processor has fused multiply-adds (64-bit ARM), and every
# architecture's modules must compute the same bits (tests/exact-float-flags.sh checks the build).
add_compile_options ($<$<COMPILE_LANG_AND_ID:C,GNU,Clang>:-ffp-contract=off> $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang,AppleClang>:-ffp-contract=off>)

# Lets an executable use the plug-in's compiled code (JUCE modules and createPluginFilter) from the
# shared-code library, without compiling JUCE a second time and with the same configuration macros.
function (glazewheel_use_shared_code target shared_code)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:${shared_code},INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE
        $<FILTER:$<TARGET_PROPERTY:${shared_code},COMPILE_DEFINITIONS>,EXCLUDE,JucePlugin_Build_|JUCE_SHARED_CODE>)
    target_link_libraries (${target} PRIVATE ${shared_code})
endfunction()

# The plug-in's headers (plugin/*.h), for the programs that include them beside it: the tests, the
# benchmarks and the renderer, each as "plugin/Name.h".
add_library (glazewheel_plugin_headers INTERFACE)
target_include_directories (glazewheel_plugin_headers INTERFACE "${PROJECT_SOURCE_DIR}")
