# JUCE's LV2 client, compiled from a build-tree copy with four changes, made as the VST3 client's
# are, with the same text helpers (TextEdits.cmake): each inside a function of JUCE's whose text
# must still hash to the reviewed one, or the configure step fails.
#
# activate: a host calls it before it runs an instance, and again after deactivate, when the
# instance must start afresh (LV2 says it MUST reset all state that depends on its history).
# JUCE's does nothing: it prepares the processor once, when the instance is made, so a reactivated
# instance went on with its old delay line and LFO phase, and the values of a state restored before
# activation glided from the defaults over the first 25 ms. The copy's activate prepares the
# processor again through the client's own prepare, as JUCE's VST3 client does on activation.
# LV2 never calls activate while the instance runs, and allows it to allocate.
#
# run: each block resizes the client's audio buffer to the block's length keeping its content,
# which AudioBuffer can do in place only when the buffer shrinks: every block longer than the one
# before it (a host's short block at a loop point or automation split, then a full one) allocated a
# new buffer on the audio thread and freed the old one. The copy resizes without keeping the
# content, which needs no new memory for any block up to the size the buffer was prepared for, and
# which the client overwrites with the block's input straight away.
#
# instantiate: JUCE makes no instance unless the host's maximum block length is an atom of its
# type's own size. Debian's Audacity 3.2 gives an atom:Int eight bytes long, so the plug-in could
# not be used there at all; the copy reads that form too (plugin/Lv2OptionChecks.h says how).
#
# The UI's data (ui.ttl), which the client writes for JUCE's helper: JUCE lists ui:noUserResize, a
# feature, as extension data, and opts:interface, extension data, as an optional feature;
# lv2_validate rejects both. The copy writes what the UI offers and takes: the extension data
# without ui:noUserResize (the optional features still have it), the features without opts:interface.

include ("${CMAKE_CURRENT_LIST_DIR}/TextEdits.cmake")

function (_glazewheel_lv2_client_patch_failed reason)
    message (FATAL_ERROR "The LV2 client in ${JUCE_MODULES_DIR}/juce_audio_plugin_client cannot be patched: ${reason}. "
                         "Review JUCE's code against the reasons in juce-client-patch/PatchLv2Client.cmake and update that file.")
endfunction()

# In the text in text_var, replaces old with new inside the function that starts with signature,
# after checking the function's text against the reviewed hash.
function (_glazewheel_lv2_patch_function text_var signature reviewed_hash old new)
    glazewheel_find_function ("${${text_var}}" "${signature}" found)

    if (NOT found_hash STREQUAL reviewed_hash)
        _glazewheel_lv2_client_patch_failed ("`${signature}` is not the reviewed code (its SHA-256 is ${found_hash})")
    endif()

    glazewheel_replace_once (found_function "${old}" "${new}" "`${signature}`")
    set (${text_var} "${found_before}${found_function}${found_after}" PARENT_SCOPE)
endfunction()

set (_glazewheel_lv2_patched_dir "${CMAKE_BINARY_DIR}/patched_juce_lv2_client/juce_audio_plugin_client")
set (_glazewheel_lv2_client_entry "juce_audio_plugin_client_LV2.cpp")
set (GLAZEWHEEL_PATCHED_LV2_CLIENT_ENTRY "${_glazewheel_lv2_patched_dir}/${_glazewheel_lv2_client_entry}")
set (_glazewheel_lv2_original_entry_pattern "/juce_audio_plugin_client/${_glazewheel_lv2_client_entry}$")

function (_glazewheel_patch_lv2_client)
    set (GLAZEWHEEL_TEXT_EDIT_FAILED _glazewheel_lv2_client_patch_failed)
    set (_glazewheel_client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")

    # JUCE 8's entry file is the client; JUCE 7's includes it from LV2/.
    set (files "${_glazewheel_lv2_client_entry}")

    if (EXISTS "${_glazewheel_client_dir}/LV2/juce_LV2_Client.cpp")
        list (APPEND files LV2/juce_LV2_Client.cpp)
    endif()

    set (activation "    void activate() {}\n")
    set (written "")

    foreach (file IN LISTS files)
        set (path "${_glazewheel_client_dir}/${file}")
        set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
        file (READ "${path}" text)
        string (FIND "${text}" "${activation}" at)

        if (NOT at EQUAL -1)
            # The reviewed hashes are those of JUCE 7.0.5 and 8.0.10, whose two functions read the same.
            glazewheel_find_function ("${text}" "void prepare (double sampleRate, int maxBlockSize)" prepare)

            if (NOT prepare_hash STREQUAL "4f8e9b99cd68f229440f64dd0cc6f4fc49ba4097ae59f065cb18050f08e2f65d")
                _glazewheel_lv2_client_patch_failed ("`prepare`, which activate calls, is not the reviewed code (its SHA-256 is ${prepare_hash})")
            endif()

            glazewheel_replace_once (text "${activation}"
                                      "    void activate() { prepare (processor->getSampleRate(), processor->getBlockSize()); }\n"
                                      "${file}")

            _glazewheel_lv2_patch_function (text "void run (uint32_t numSteps)"
                4f60fbeafdd01827f8c1077c21adf0fc35067cb09155cfdc5ac90838ce5decbc
                "audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);"
                "audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), false, false, true);")

            glazewheel_find_function ("${text}" "static Result writeUiTtl (AudioProcessor& proc, const File& libraryPath)" ui)

            if (NOT ui_hash STREQUAL "f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d")
                _glazewheel_lv2_client_patch_failed ("`writeUiTtl` is not the reviewed code (its SHA-256 is ${ui_hash})")
            endif()

            glazewheel_replace_once (ui_function
                "              \"\\t\\tui:noUserResize ,\\n\" // resize and noUserResize are always present in the extension data array\n              \"\\t\\tui:resize ;\\n\"\n"
                "              \"\\t\\tui:resize ;\\n\"\n"
                "writeUiTtl")
            glazewheel_replace_once (ui_function
                "              \"\\t\\topts:interface ,\\n\"\n              \"\\t\\topts:options ;\\n\\n\"\n"
                "              \"\\t\\topts:options ;\\n\\n\"\n"
                "writeUiTtl")
            set (text "${ui_before}${ui_function}${ui_after}")

            # The host's block length, read in Audacity's form too (plugin/Lv2OptionChecks.h).
            glazewheel_replace_once (text "#include <juce_audio_processors/format_types/juce_LV2Common.h>\n"
                                      "#include <juce_audio_processors/format_types/juce_LV2Common.h>\n#include \"${PROJECT_SOURCE_DIR}/plugin/Lv2OptionChecks.h\"\n"
                                      "${file}")
            set (descriptor "LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)")
            glazewheel_count_occurrences ("${text}" "${descriptor}" count)

            if (NOT count EQUAL 1)
                _glazewheel_lv2_client_patch_failed ("`${descriptor}` occurs ${count} times, not once")
            endif()

            string (FIND "${text}" "${descriptor}" at)
            string (SUBSTRING "${text}" ${at} -1 rest)
            string (FIND "${rest}" "\n}\n" length)
            math (EXPR length "${length} + 3")
            string (SUBSTRING "${rest}" 0 ${length} function)
            string (SHA256 hash "${function}")

            if (NOT hash STREQUAL "ad291e8ad7e64afc0960bd342c8619fbb71c762c27ca19a983f3ec62092e730a")
                _glazewheel_lv2_client_patch_failed ("`lv2_descriptor` is not the reviewed code (its SHA-256 is ${hash})")
            endif()

            glazewheel_replace_once (text
                "const auto blockSize = parser.parseNumericOption<int64_t> (findMatchingOption (options, blockLengthUrid));"
                "const auto blockSize = Lv2OptionChecks::maxBlockLength (parser, findMatchingOption (options, blockLengthUrid), mapFeature->map (mapFeature->handle, LV2_ATOM__Int));"
                "lv2_descriptor")

            set (patched_file "${file}")
        endif()

        glazewheel_write_if_changed ("${_glazewheel_lv2_patched_dir}/${file}" "${text}")
        list (APPEND written "${_glazewheel_lv2_patched_dir}/${file}")
    endforeach()

    if (NOT DEFINED patched_file)
        _glazewheel_lv2_client_patch_failed ("no file has `${activation}`")
    endif()

    # JUCE 7's entry file reaches the client through a relative include, which finds the copy beside it.
    if (NOT patched_file STREQUAL _glazewheel_lv2_client_entry)
        file (READ "${GLAZEWHEEL_PATCHED_LV2_CLIENT_ENTRY}" text)
        glazewheel_count_occurrences ("${text}" "#include \"${patched_file}\"" count)

        if (NOT count EQUAL 1)
            _glazewheel_lv2_client_patch_failed ("${_glazewheel_lv2_client_entry} does not include ${patched_file}")
        endif()
    endif()

    # Nothing else may linger in the copy's folder.
    file (GLOB_RECURSE lingering "${CMAKE_BINARY_DIR}/patched_juce_lv2_client/*")
    list (REMOVE_ITEM lingering ${written})

    if (lingering)
        file (REMOVE ${lingering})
    endif()

    # The client's interface library hands its entry file to every plug-in target: hand it the copy.
    get_target_property (sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    set (originals "${sources}")
    list (FILTER originals INCLUDE REGEX "${_glazewheel_lv2_original_entry_pattern}")
    list (LENGTH originals count)

    if (NOT count EQUAL 1)
        string (REPLACE ";" ", " sources "${sources}")
        _glazewheel_lv2_client_patch_failed ("the client library lists ${count} entry files, not one: [${sources}]")
    endif()

    list (TRANSFORM sources REPLACE ".*${_glazewheel_lv2_original_entry_pattern}" "${GLAZEWHEEL_PATCHED_LV2_CLIENT_ENTRY}")
    set_property (TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${sources}")

    # The copies' relative includes resolve against JUCE's own folders.
    set_property (TARGET juce_audio_plugin_client_LV2 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
                  "${_glazewheel_client_dir}" "${_glazewheel_client_dir}/LV2")
    set (_glazewheel_lv2_patched_file "${patched_file}" PARENT_SCOPE)
endfunction()

_glazewheel_patch_lv2_client()

# Fails unless target compiles the copy of the client and not JUCE's own.
function (glazewheel_check_lv2_client target)
    set (GLAZEWHEEL_TEXT_EDIT_FAILED _glazewheel_lv2_client_patch_failed)
    set (_glazewheel_client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")

    get_target_property (libraries ${target} LINK_LIBRARIES)
    list (FILTER libraries INCLUDE REGEX "^(juce::)?juce_audio_plugin_client_LV2$")
    list (LENGTH libraries num_libraries)

    get_target_property (sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    get_target_property (own_sources ${target} SOURCES)
    set (num_copies 0)
    set (originals "")

    foreach (source IN LISTS sources own_sources)
        if (source STREQUAL GLAZEWHEEL_PATCHED_LV2_CLIENT_ENTRY)
            math (EXPR num_copies "${num_copies} + 1")
        elseif (source MATCHES "${_glazewheel_lv2_original_entry_pattern}")
            list (APPEND originals "${source}")
        endif()
    endforeach()

    if (NOT num_libraries EQUAL 1 OR NOT num_copies EQUAL 1 OR originals)
        string (REPLACE ";" ", " originals "${originals}")
        _glazewheel_lv2_client_patch_failed ("${target} would not compile the patched copy ${GLAZEWHEEL_PATCHED_LV2_CLIENT_ENTRY}: it links the client library ${num_libraries} times, the copy is listed ${num_copies} times, and JUCE's own entry file as [${originals}]")
    endif()

    message (STATUS "Glazewheel: ${target} compiles the LV2 client from a copy whose activate prepares the processor afresh, "
                    "whose run allocates nothing, which takes Audacity's block length and whose UI data validates (${_glazewheel_lv2_patched_file})")
endfunction()
