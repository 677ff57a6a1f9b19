# JUCE's VST3 client reads the length of its private section from the last bytes of a component
# state and uses it unchecked: a length larger than the bytes received, or a negative one, makes it
# read outside them. We compile a build-tree copy of the client in which that length is checked,
# and treat a private section that cannot fit as absent. The patch is a single exact replacement;
# when a JUCE update changes the code around it, configuring fails here instead of silently
# building the unchecked client.

set (_glazewheel_client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set (_glazewheel_patched_root "${CMAKE_BINARY_DIR}/patched_juce_client")
set (_glazewheel_patched_dir "${_glazewheel_patched_root}/juce_audio_plugin_client")

file (REMOVE_RECURSE "${_glazewheel_patched_root}")
file (COPY "${_glazewheel_client_dir}" DESTINATION "${_glazewheel_patched_root}")

set (_glazewheel_unchecked [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=])

set (_glazewheel_checked [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Glazewheel: the private section and its zero marker must lie inside the bytes
                // received; otherwise they all belong to the processor's state.
                const auto framingSize = jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if ((size_t) size >= framingSize && privateDataSize <= size - framingSize)
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]=])

set (_glazewheel_patched_file "")

foreach (_candidate juce_audio_plugin_client_VST3.cpp VST3/juce_VST3_Wrapper.cpp)
    set (_path "${_glazewheel_patched_dir}/${_candidate}")

    if (EXISTS "${_path}")
        file (READ "${_path}" _text)
        string (FIND "${_text}" "${_glazewheel_unchecked}" _at)

        if (NOT _at EQUAL -1)
            string (REPLACE "${_glazewheel_unchecked}" "${_glazewheel_checked}" _text "${_text}")
            file (WRITE "${_path}" "${_text}")
            set (_glazewheel_patched_file "${_candidate}")
            break()
        endif()
    endif()
endforeach()

if (NOT _glazewheel_patched_file)
    message (FATAL_ERROR "The VST3 client's state reader in ${_glazewheel_client_dir} no longer matches the code "
                         "that cmake/PatchVst3Client.cmake checks. Review the new JUCE code and update the patch.")
endif()

get_target_property (_glazewheel_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list (TRANSFORM _glazewheel_client_sources
      REPLACE "^.*/juce_audio_plugin_client/juce_audio_plugin_client_VST3\\.cpp$"
              "${_glazewheel_patched_dir}/juce_audio_plugin_client_VST3.cpp")
set_property (TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${_glazewheel_client_sources}")

message (STATUS "Glazewheel: VST3 client compiled from a copy with a checked private-state length (${_glazewheel_patched_file})")
