# The plug-in is built with a copy of JUCE's VST3 client into which the build makes a few edits,
# each inside a function of JUCE's that was read and found to need it and whose text must still be
# the text that was read: the table in Edits.cmake gives each edit with its reason and the JUCE
# versions it is for, CopyClient.cmake makes the copy, and this step hands the copy to the plug-in
# in place of JUCE's client. A JUCE update that changes any of these functions fails the configure
# step instead of building an unchecked or wrongly changed client; so does any edit that does not
# take, and a plug-in that would not compile the copy.

set (GLAZEWHEEL_PATCHED_CLIENT_ROOT "${CMAKE_BINARY_DIR}/patched_juce_client")
include ("${CMAKE_CURRENT_LIST_DIR}/CopyClient.cmake")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GLAZEWHEEL_CLIENT_PATCH_SOURCES})

# The client's interface library hands its entry file to every plug-in target: hand it the copy.
set (_glazewheel_original_entry_pattern "/juce_audio_plugin_client/${_glazewheel_client_entry}$")
get_target_property (_glazewheel_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list (FILTER _glazewheel_sources INCLUDE REGEX "${_glazewheel_original_entry_pattern}")
list (LENGTH _glazewheel_sources _count)

if (NOT _count EQUAL 1)
    string (REPLACE ";" ", " _glazewheel_sources "${_glazewheel_sources}")
    _glazewheel_client_patch_failed ("the client library lists ${_count} entry files, not one: [${_glazewheel_sources}]")
endif()

get_target_property (_glazewheel_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list (TRANSFORM _glazewheel_sources REPLACE ".*${_glazewheel_original_entry_pattern}" "${GLAZEWHEEL_PATCHED_CLIENT_ENTRY}")
set_property (TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${_glazewheel_sources}")

# The copies' relative includes ("detail/...", "../utility/...") resolve against JUCE's own folders.
set_property (TARGET juce_audio_plugin_client_VST3 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
              "${_glazewheel_client_dir}" "${_glazewheel_client_dir}/VST3")

# Fails unless target compiles the copy of the client and not JUCE's own: it must link the client
# library, whose sources (with the target's own) must name the copy once and JUCE's entry file nowhere.
function (glazewheel_check_vst3_client target)
    get_target_property (libraries ${target} LINK_LIBRARIES)
    list (FILTER libraries INCLUDE REGEX "^(juce::)?juce_audio_plugin_client_VST3$")
    list (LENGTH libraries num_libraries)

    get_target_property (sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    get_target_property (own_sources ${target} SOURCES)
    set (num_copies 0)
    set (originals "")

    foreach (source IN LISTS sources own_sources)
        if (source STREQUAL GLAZEWHEEL_PATCHED_CLIENT_ENTRY)
            math (EXPR num_copies "${num_copies} + 1")
        elseif (source MATCHES "${_glazewheel_original_entry_pattern}")
            list (APPEND originals "${source}")
        endif()
    endforeach()

    if (NOT num_libraries EQUAL 1 OR NOT num_copies EQUAL 1 OR originals)
        string (REPLACE ";" ", " originals "${originals}")
        _glazewheel_client_patch_failed ("${target} would not compile the patched copy ${GLAZEWHEEL_PATCHED_CLIENT_ENTRY}: it links the client library ${num_libraries} times, the copy is listed ${num_copies} times, and JUCE's own entry file as [${originals}]")
    endif()

    message (STATUS "Glazewheel: ${target} compiles the VST3 client from a copy with edits in ${GLAZEWHEEL_CLIENT_PATCH_SUMMARY}")
endfunction()
