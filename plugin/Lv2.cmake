# The LV2 bundle, Glazewheel.lv2, beside the VST3 one: the same shared code in JUCE's LV2 client
# (compiled from the copy that juce-client-patch/ makes), whose helper writes the bundle's
# data after linking; then glazewheel-lv2-data adds ours (Lv2Data.cpp).
glazewheel_check_lv2_client (Glazewheel_LV2)
glazewheel_export_entry_points_only (Glazewheel_LV2 LV2)

# Debian's JUCE checks for the URI wherever the plug-in client's settings are checked (in the
# shared code too), before the LV2 client includes JUCE's generated definition of it, and puts the
# plug-in's name in its place with a warning; given here, it is the same URI wherever it is read.
target_compile_definitions (Glazewheel PUBLIC "JucePlugin_LV2URI=\"${GLAZEWHEEL_LV2_URI}\"")

# The module is Glazewheel.so in either JUCE (Debian's JUCE 7 would name it libGlazewheel.so).
set_target_properties (Glazewheel_LV2 PROPERTIES PREFIX "")

add_executable (glazewheel-lv2-data Lv2Data.cpp)
glazewheel_strict_sources (Lv2Data.cpp)
add_dependencies (Glazewheel_LV2 glazewheel-lv2-data)

# After JUCE's own step, which juce_add_plugin added first.
add_custom_command (TARGET Glazewheel_LV2 POST_BUILD
                    COMMAND glazewheel-lv2-data "$<TARGET_FILE_DIR:Glazewheel_LV2>" "${GLAZEWHEEL_LV2_URI}"
                    VERBATIM)

# Then the factory presets (presets/FactoryPresets.h), saved as a host saves them through lilv from
# the bundle just made, into its presets.ttl and its manifest (tools/presets/Lv2Presets.cpp).
# A new writer of either step (a changed table, say) relinks the module, so that both run again.
add_dependencies (Glazewheel_LV2 glazewheel-lv2-presets)
set_property (TARGET Glazewheel_LV2 APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:glazewheel-lv2-data>"
                                                                 "$<TARGET_FILE:glazewheel-lv2-presets>")
add_custom_command (TARGET Glazewheel_LV2 POST_BUILD
                    COMMAND glazewheel-lv2-presets "$<TARGET_FILE_DIR:Glazewheel_LV2>" "${GLAZEWHEEL_LV2_URI}"
                    VERBATIM)

# Every build with GLAZEWHEEL_COPY_AFTER_BUILD copies the bundle into ~/.lv2, where Linux hosts look
# for a user's own LV2 bundles, after the data step (JUCE's own copy step comes before it, with
# JUCE's data only). `cmake --install` is cmake/Install.cmake's.
if (GLAZEWHEEL_COPY_AFTER_BUILD)
    add_custom_command (TARGET Glazewheel_LV2 POST_BUILD
                        COMMAND "${CMAKE_COMMAND}" -E copy_directory "$<TARGET_FILE_DIR:Glazewheel_LV2>"
                                "$ENV{HOME}/.lv2/Glazewheel.lv2"
                        VERBATIM)
endif()

# As for the VST3 module: a sanitized build takes the sanitizer runtime from its host.
if (GLAZEWHEEL_SANITIZE OR GLAZEWHEEL_FUZZERS)
    target_link_options (Glazewheel_LV2 PRIVATE -Wl,-z,undefs)
endif()

# The headers that the client's copy includes (juce-client-patch/Lv2Edits.cmake).
target_sources (Glazewheel_LV2 PRIVATE "${PROJECT_SOURCE_DIR}/juce-client-patch/Lv2OptionChecks.h"
                                       "${PROJECT_SOURCE_DIR}/juce-client-patch/Lv2ControlPorts.h")
