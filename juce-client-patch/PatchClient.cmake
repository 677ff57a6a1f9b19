# The configure step of the build's copies of JUCE's VST3 and LV2 clients and (on Linux, for
# every target) of JUCE's message queue (docs/juce-client-patch.md): CopyClient.cmake makes each
# copy from its table, and this hands it to the plug-in in place of JUCE's own, failing the
# configure step where the plug-in would not compile the copy.

set (_glazewheel_client_patch_dir "${CMAKE_CURRENT_LIST_DIR}")

# Makes the build's copy of JUCE's client for format (VST3 or LV2, or EVENTS for juce_events) and
# hands it to the client's interface library, which hands its entry file to every plug-in target
# (juce_events' to every target); sets GLAZEWHEEL_PATCHED_<format>_CLIENT_ENTRY and
# GLAZEWHEEL_<format>_CLIENT_PATCH_SUMMARY.
function (glazewheel_patch_client format)
    # The copies' folders, whose paths JUCE 7's VST3 copy names.
    if (format STREQUAL "VST3")
        set (copy patched_juce_client)
    elseif (format STREQUAL "EVENTS")
        set (copy patched_juce_events)
    else()
        set (copy patched_juce_lv2_client)
    endif()

    set (GLAZEWHEEL_CLIENT "${format}")
    set (GLAZEWHEEL_PATCHED_CLIENT_ROOT "${CMAKE_BINARY_DIR}/${copy}")
    include ("${_glazewheel_client_patch_dir}/CopyClient.cmake")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GLAZEWHEEL_CLIENT_PATCH_SOURCES})

    if (format STREQUAL "EVENTS")
        set (library juce_events)
    else()
        set (library juce_audio_plugin_client_${format})
    endif()

    set (original_entry_pattern "/${GLAZEWHEEL_CLIENT_MODULE}/${_glazewheel_client_entry}$")
    get_target_property (sources ${library} INTERFACE_SOURCES)
    set (originals "${sources}")
    list (FILTER originals INCLUDE REGEX "${original_entry_pattern}")
    list (LENGTH originals count)

    if (NOT count EQUAL 1)
        string (REPLACE ";" ", " originals "${originals}")
        _glazewheel_client_patch_failed ("the client library lists ${count} entry files, not one: [${originals}]")
    endif()

    list (TRANSFORM sources REPLACE ".*${original_entry_pattern}" "${GLAZEWHEEL_PATCHED_CLIENT_ENTRY}")
    set_property (TARGET ${library} PROPERTY INTERFACE_SOURCES "${sources}")

    # The copies' relative includes ("detail/...", "../utility/...") resolve against JUCE's own folders.
    set_property (TARGET ${library} APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${_glazewheel_client_dir}")

    if (IS_DIRECTORY "${_glazewheel_client_dir}/${format}")
        set_property (TARGET ${library} APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${_glazewheel_client_dir}/${format}")
    endif()

    # The plug-in targets' checks below say so for the clients; every target compiles juce_events.
    if (format STREQUAL "EVENTS")
        message (STATUS "Glazewheel: every target compiles juce_events from a copy with edits in ${GLAZEWHEEL_CLIENT_PATCH_SUMMARY}")
    endif()

    set (GLAZEWHEEL_PATCHED_${format}_CLIENT_ENTRY "${GLAZEWHEEL_PATCHED_CLIENT_ENTRY}" PARENT_SCOPE)
    set (GLAZEWHEEL_${format}_CLIENT_PATCH_SUMMARY "${GLAZEWHEEL_CLIENT_PATCH_SUMMARY}" PARENT_SCOPE)
endfunction()

# Fails unless target compiles the copy of JUCE's client for format and not JUCE's own: it must
# link the client library, whose sources (with the target's own) must name the copy once and
# JUCE's entry file nowhere.
function (_glazewheel_check_client target format)
    set (GLAZEWHEEL_CLIENT "${format}")
    set (_glazewheel_client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    glazewheel_client_edits_table ("${format}" _glazewheel_edits_table)
    set (copy "${GLAZEWHEEL_PATCHED_${format}_CLIENT_ENTRY}")

    if ("${copy}" STREQUAL "")
        message (FATAL_ERROR "${target}: the build has made no copy of the ${format} client (glazewheel_patch_client)")
    endif()

    get_filename_component (entry "${copy}" NAME)
    get_target_property (libraries ${target} LINK_LIBRARIES)
    list (FILTER libraries INCLUDE REGEX "^(juce::)?juce_audio_plugin_client_${format}$")
    list (LENGTH libraries num_libraries)

    get_target_property (sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    get_target_property (own_sources ${target} SOURCES)
    set (num_copies 0)
    set (originals "")

    foreach (source IN LISTS sources own_sources)
        if (source STREQUAL copy)
            math (EXPR num_copies "${num_copies} + 1")
        elseif (source MATCHES "/juce_audio_plugin_client/${entry}$")
            list (APPEND originals "${source}")
        endif()
    endforeach()

    if (NOT num_libraries EQUAL 1 OR NOT num_copies EQUAL 1 OR originals)
        string (REPLACE ";" ", " originals "${originals}")
        _glazewheel_client_patch_failed ("${target} would not compile the patched copy ${copy}: it links the client library ${num_libraries} times, the copy is listed ${num_copies} times, and JUCE's own entry file as [${originals}]")
    endif()

    message (STATUS "Glazewheel: ${target} compiles the ${format} client from a copy with edits in ${GLAZEWHEEL_${format}_CLIENT_PATCH_SUMMARY}")
endfunction()

function (glazewheel_check_vst3_client target)
    _glazewheel_check_client (${target} VST3)
endfunction()

function (glazewheel_check_lv2_client target)
    _glazewheel_check_client (${target} LV2)
endfunction()
