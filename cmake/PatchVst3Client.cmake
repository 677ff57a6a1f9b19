# JUCE's VST3 client reads the length of its private section from the last bytes of a component
# state and uses it unchecked: a length larger than the bytes received, or a negative one, makes it
# read outside them; and it hands the section to a ValueTree reader that believes the counts in it.
# We compile a build-tree copy of the client's source in which the length is checked (a private
# section that cannot fit counts as absent) and the tree is walked before it is read (one whose
# counts do not fit counts as unreadable, so bypass reads as off). Only the source files on the way
# to the patched code are copied; everything they include still comes from JUCE itself (one header
# reached by two paths would be two headers to the compiler). The patch is two exact replacements:
# when a JUCE update changes the code around them, configuring fails here instead of silently
# building the unchecked client.

set (_glazewheel_client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set (_glazewheel_patched_root "${CMAKE_BINARY_DIR}/patched_juce_client")
set (_glazewheel_patched_dir "${_glazewheel_patched_root}/juce_audio_plugin_client")

file (REMOVE_RECURSE "${_glazewheel_patched_root}")

# The client's entry file, and the wrapper that JUCE 7 keeps beside it.
foreach (_file juce_audio_plugin_client_VST3.cpp VST3/juce_VST3_Wrapper.cpp)
    if (EXISTS "${_glazewheel_client_dir}/${_file}")
        get_filename_component (_subdir "${_glazewheel_patched_dir}/${_file}" DIRECTORY)
        file (COPY "${_glazewheel_client_dir}/${_file}" DESTINATION "${_subdir}")
    endif()
endforeach()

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

# ValueTree::readFromData believes the counts it reads, so a crafted private tree keeps it busy for
# minutes; the client reads the tree only after a linear walk shows every count fits its bytes.
set (_glazewheel_unbounded_read [=[
                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]=])

set (_glazewheel_bounded_read [=[
                // Glazewheel: read the tree only if every count in it fits the bytes that follow.
                // The walk consumes exactly what ValueTree and var read, value type by value type,
                // and refuses what it cannot follow the same way: empty names (the reader skips
                // differently there) and arrays (whose element count the reader believes as well).
                const auto isBoundedTree = [] (const juce::uint8* p, const juce::uint8* end)
                {
                    const auto readCount = [&p, end] (juce::int64& result)
                    {
                        if (p == end)
                            return false;

                        const auto numBytes = (int) *p++;   // negative counts have bit 7 set

                        if (numBytes > 4 || end - p < numBytes)
                            return false;

                        result = 0;

                        for (int i = 0; i < numBytes; ++i)
                            result |= (juce::int64) *p++ << (8 * i);

                        return result <= end - p;
                    };

                    const auto skipName = [&p, end]
                    {
                        const auto* zero = std::find (p, end, (juce::uint8) 0);
                        const auto isNamed = zero != end && zero != p;
                        p = zero == end ? end : zero + 1;
                        return isNamed;
                    };

                    // What var::readFromStream reads after a value's size: its type byte, then
                    // a fixed size for numbers, nothing for booleans, the rest of the size otherwise.
                    const auto valueBytes = [] (juce::uint8 type, juce::int64 size) -> juce::int64
                    {
                        switch (type)
                        {
                            case 1:  return 1 + 4;          // int
                            case 4:                         // double
                            case 6:  return 1 + 8;          // int64
                            case 2:                         // true
                            case 3:  return 1;              // false
                            case 7:  return -1;             // array: refused
                            default: return size;           // string, binary, anything else
                        }
                    };

                    for (juce::int64 pendingTrees = 1; pendingTrees > 0; --pendingTrees)
                    {
                        juce::int64 numProperties = 0, numChildren = 0;

                        if (! skipName() || ! readCount (numProperties))
                            return false;

                        for (juce::int64 i = 0; i < numProperties; ++i)
                        {
                            juce::int64 valueSize = 0;

                            if (! skipName() || ! readCount (valueSize))
                                return false;

                            if (valueSize > 0)
                            {
                                const auto consumed = valueBytes (*p, valueSize);

                                if (consumed < 0 || consumed > end - p)
                                    return false;

                                p += consumed;
                            }
                        }

                        if (! readCount (numChildren))
                            return false;

                        pendingTrees += numChildren;
                    }

                    return true;
                };

                const auto* privateBytes = static_cast<const juce::uint8*> (data);
                auto privateData = isBoundedTree (privateBytes, privateBytes + sizeInBytes)
                                     ? ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes))
                                     : ValueTree();
]=])

set (_glazewheel_patched_file "")

foreach (_candidate juce_audio_plugin_client_VST3.cpp VST3/juce_VST3_Wrapper.cpp)
    set (_path "${_glazewheel_patched_dir}/${_candidate}")

    if (EXISTS "${_path}")
        file (READ "${_path}" _text)
        string (FIND "${_text}" "${_glazewheel_unchecked}" _at)
        string (FIND "${_text}" "${_glazewheel_unbounded_read}" _at_read)

        if (NOT _at EQUAL -1 AND NOT _at_read EQUAL -1)
            string (REPLACE "${_glazewheel_unchecked}" "${_glazewheel_checked}" _text "${_text}")
            string (REPLACE "${_glazewheel_unbounded_read}" "${_glazewheel_bounded_read}" _text "${_text}")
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

# The copies' relative includes ("detail/...", "../utility/...") resolve against JUCE's own folders.
set_property (TARGET juce_audio_plugin_client_VST3 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
              "${_glazewheel_client_dir}" "${_glazewheel_client_dir}/VST3")

message (STATUS "Glazewheel: VST3 client compiled from a copy that checks the private state it reads (${_glazewheel_patched_file})")
