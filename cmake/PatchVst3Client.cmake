# JUCE's VST3 client reads the private section of a component state unchecked (what goes wrong,
# and the checks, are in plugin/ClientStateChecks.h). The plug-in is built with a copy of the
# client's source into which this file inserts that header's include and two calls to it.
#
# JUCE 7.0.5's client also allocates on the audio thread in every process call: setUpInputChannels
# in juce_VST3Common.h copies each input bus's channel mapping, a std::vector among its members,
# where JUCE 8.0.10 takes a reference. Where JUCE's function is that copying one, the client's copy
# includes, instead of JUCE's header, a copy of it that takes the reference.
#
# Only the files on the way to the changed code are copied; everything else they include still
# comes from JUCE itself. One header reached by two paths would be two headers to the compiler:
# a client that reached both JUCE's juce_VST3Common.h and the copy would not compile (they define
# the same classes), and the module's other sources include that header only for JUCE's VST3
# hosting, which the plug-in leaves off and the client's copy refuses to compile beside.
#
# Each change goes into a function of JUCE's that was read and found to need it, and whose text
# must still hash to the value recorded here: a JUCE update that changes any of these functions
# fails the configure step instead of building an unchecked or wrongly changed client (where
# setUpInputChannels is left alone, it must hash to JUCE 8.0.10's reviewed text). So does any
# insertion that does not take, and a plug-in that would not compile the copy. Each copied file is
# rewritten only when its content changes, so that reconfiguring does not rebuild the client.

set (_glazewheel_client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set (_glazewheel_patched_dir "${CMAKE_BINARY_DIR}/patched_juce_client/juce_audio_plugin_client")
set (_glazewheel_client_entry "juce_audio_plugin_client_VST3.cpp")
set (GLAZEWHEEL_PATCHED_CLIENT_ENTRY "${_glazewheel_patched_dir}/${_glazewheel_client_entry}")

# Stops the configure step. The helpers below serve other clients' patches too, which name their
# client and their reasons in these two variables around their calls.
set (_glazewheel_patched_client "VST3")
set (_glazewheel_patch_reasons "cmake/PatchVst3Client.cmake (and plugin/ClientStateChecks.h)")

function (_glazewheel_client_patch_failed reason)
    message (FATAL_ERROR "The ${_glazewheel_patched_client} client in ${_glazewheel_client_dir} cannot be patched: ${reason}. "
                         "Review JUCE's code against the reasons in ${_glazewheel_patch_reasons} and update that file.")
endfunction()

# Sets out_var to how often needle occurs in text.
function (_glazewheel_count_occurrences text needle out_var)
    string (LENGTH "${needle}" needle_length)
    set (count 0)
    string (FIND "${text}" "${needle}" at)

    while (NOT at EQUAL -1)
        math (EXPR count "${count} + 1")
        math (EXPR after "${at} + ${needle_length}")
        string (SUBSTRING "${text}" ${after} -1 text)
        string (FIND "${text}" "${needle}" at)
    endwhile()

    set (${out_var} ${count} PARENT_SCOPE)
endfunction()

# Replaces the one occurrence of old with new in text, or fails.
function (_glazewheel_replace_once text_var old new where)
    _glazewheel_count_occurrences ("${${text_var}}" "${old}" count)

    if (NOT count EQUAL 1)
        _glazewheel_client_patch_failed ("${where} has ${count} occurrences of `${old}`, not one")
    endif()

    string (REPLACE "${old}" "${new}" result "${${text_var}}")
    _glazewheel_count_occurrences ("${result}" "${new}" inserted)

    if (NOT inserted EQUAL 1)
        _glazewheel_client_patch_failed ("the insertion of `${new}` into ${where} did not take")
    endif()

    set (${text_var} "${result}" PARENT_SCOPE)
endfunction()

# Finds in text the member function that starts with signature (up to the first closing brace at
# its own indentation) and sets <prefix>_before, <prefix>_function and <prefix>_after to the text
# before, of and after it, and <prefix>_hash to the function's SHA-256.
function (_glazewheel_find_function text signature prefix)
    _glazewheel_count_occurrences ("${text}" "${signature}" count)

    if (NOT count EQUAL 1)
        _glazewheel_client_patch_failed ("`${signature}` occurs ${count} times, not once")
    endif()

    string (FIND "${text}" "${signature}" start)
    string (SUBSTRING "${text}" 0 ${start} before)
    string (SUBSTRING "${text}" ${start} -1 rest)
    set (function_end "\n    }\n")
    string (FIND "${rest}" "${function_end}" length)

    if (length EQUAL -1)
        _glazewheel_client_patch_failed ("`${signature}` has no end")
    endif()

    math (EXPR length "${length} + 6")
    string (SUBSTRING "${rest}" 0 ${length} function)
    string (SUBSTRING "${rest}" ${length} -1 after)
    string (SHA256 hash "${function}")

    set (${prefix}_before "${before}" PARENT_SCOPE)
    set (${prefix}_function "${function}" PARENT_SCOPE)
    set (${prefix}_after "${after}" PARENT_SCOPE)
    set (${prefix}_hash "${hash}" PARENT_SCOPE)
endfunction()

# In text, replaces old with new inside the member function that starts with signature, after
# checking the function's text against the reviewed hash.
function (_glazewheel_patch_function text_var signature reviewed_hash old new)
    _glazewheel_find_function ("${${text_var}}" "${signature}" found)

    if (NOT found_hash STREQUAL reviewed_hash)
        _glazewheel_client_patch_failed ("`${signature}` is not the reviewed code (its SHA-256 is ${found_hash})")
    endif()

    _glazewheel_replace_once (found_function "${old}" "${new}" "`${signature}`")
    set (${text_var} "${found_before}${found_function}${found_after}" PARENT_SCOPE)
endfunction()

# Writes content to path unless the file already holds exactly that.
function (_glazewheel_write_if_changed path content)
    if (EXISTS "${path}")
        file (READ "${path}" existing)

        if (existing STREQUAL content)
            return()
        endif()
    endif()

    file (WRITE "${path}" "${content}")
endfunction()

set (_glazewheel_written "")

# JUCE's VST3 common header, as the client includes it: JUCE's own where setUpInputChannels is the
# reviewed code that takes each mapping by reference (JUCE 8.0.10), otherwise a copy in which the
# reviewed copying code (JUCE 7.0.5) takes it by reference too.
set (_glazewheel_common_header "juce_audio_processors/format_types/juce_VST3Common.h")
set (_glazewheel_common_include "#include <${_glazewheel_common_header}>\n")
set (_glazewheel_input_setup "static void setUpInputChannels (Steinberg::Vst::ProcessData& data,")
set (_path "${JUCE_MODULES_DIR}/${_glazewheel_common_header}")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_path}")
file (READ "${_path}" _text)
_glazewheel_find_function ("${_text}" "${_glazewheel_input_setup}" _input_setup)

if (_input_setup_hash STREQUAL "23f62ba232016d5be6d010c8eb826d872f462452863fa55ec15eca9b07a17e3d")
    set (_glazewheel_common_replacement "${_glazewheel_common_include}")
    set (_glazewheel_common_note "")
else()
    _glazewheel_patch_function (_text "${_glazewheel_input_setup}"
        6415fb4a9d6093c109c04a6b8870d49a2b2cf430c8e2d8702ac69d810c44dff2
        "const auto mapping = map[busIndex];\n"
        "const auto& mapping = map[busIndex];\n")

    set (_glazewheel_patched_common_header "${CMAKE_BINARY_DIR}/patched_juce_client/${_glazewheel_common_header}")
    _glazewheel_write_if_changed ("${_glazewheel_patched_common_header}" "${_text}")
    list (APPEND _glazewheel_written "${_glazewheel_patched_common_header}")

    # JUCE's VST3 hosting would compile JUCE's own header into the module's other sources, where
    # the same classes would then be defined differently.
    string (CONCAT _glazewheel_common_replacement
            "#include \"${_glazewheel_patched_common_header}\"\n"
            "#if JUCE_PLUGINHOST_VST3\n"
            " #error \"JUCE's VST3 hosting includes JUCE's own juce_VST3Common.h beside the client's patched copy\"\n"
            "#endif\n")
    set (_glazewheel_common_note ", and takes each input bus's channel mapping by reference (${_glazewheel_common_header})")
endif()

# The client's entry file, and the wrapper beside it that JUCE 7's entry includes.
set (_glazewheel_client_files "${_glazewheel_client_entry}")

if (EXISTS "${_glazewheel_client_dir}/VST3/juce_VST3_Wrapper.cpp")
    list (APPEND _glazewheel_client_files VST3/juce_VST3_Wrapper.cpp)
endif()

set (_glazewheel_state_reader "void setStateInformation (const void* data, int sizeAsInt)")

foreach (_file IN LISTS _glazewheel_client_files)
    set (_path "${_glazewheel_client_dir}/${_file}")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_path}")
    file (READ "${_path}" _text)   # as text: CMake drops the carriage returns of JUCE's line ends
    string (FIND "${_text}" "${_glazewheel_state_reader}" _at)

    if (NOT _at EQUAL -1)
        # The common header as chosen above and the include, after the client's own includes;
        # then the two calls. The reviewed hashes are those of JUCE 7.0.5 and 8.0.10, whose two
        # functions read the same.
        _glazewheel_replace_once (_text "${_glazewheel_common_include}"
                                        "${_glazewheel_common_replacement}#include \"${PROJECT_SOURCE_DIR}/plugin/ClientStateChecks.h\"\n"
                                        "${_file}")

        _glazewheel_patch_function (_text "${_glazewheel_state_reader}"
            8fc94406eccc522e123c069bde24ea574990bb5d59a9c26f669f28c78ab9c49e
            "if (magic == kJucePrivateDataIdentifier)\n"
            "if (magic == kJucePrivateDataIdentifier && PrivateStateChecks::privateSectionFits (buffer, size, jucePrivDataIdentifierSize))\n")

        _glazewheel_patch_function (_text "void setJucePrivateStateInformation (const void* data, int sizeInBytes)"
            842ad782d40501b8500949751498b548e584cc109e56a8eb1634e29ceb10d541
            "ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes))"
            "PrivateStateChecks::readPrivateTree (data, sizeInBytes)")

        set (_glazewheel_patched_file "${_file}")
    endif()

    _glazewheel_write_if_changed ("${_glazewheel_patched_dir}/${_file}" "${_text}")
    list (APPEND _glazewheel_written "${_glazewheel_patched_dir}/${_file}")
endforeach()

if (NOT DEFINED _glazewheel_patched_file)
    _glazewheel_client_patch_failed ("no file has `${_glazewheel_state_reader}`")
endif()

# JUCE 7's entry file reaches the wrapper through a relative include, which finds the copy beside it.
if (NOT _glazewheel_patched_file STREQUAL _glazewheel_client_entry)
    file (READ "${GLAZEWHEEL_PATCHED_CLIENT_ENTRY}" _text)
    _glazewheel_count_occurrences ("${_text}" "#include \"${_glazewheel_patched_file}\"" _count)

    if (NOT _count EQUAL 1)
        _glazewheel_client_patch_failed ("${_glazewheel_client_entry} does not include ${_glazewheel_patched_file}")
    endif()
endif()

# Nothing else may linger in the copy's folder.
file (GLOB_RECURSE _glazewheel_lingering "${CMAKE_BINARY_DIR}/patched_juce_client/*")
list (REMOVE_ITEM _glazewheel_lingering ${_glazewheel_written})

if (_glazewheel_lingering)
    file (REMOVE ${_glazewheel_lingering})
endif()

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

    message (STATUS "Glazewheel: ${target} compiles the VST3 client from a copy that checks the private state it reads "
                    "(${_glazewheel_patched_file})${_glazewheel_common_note}")
endfunction()
