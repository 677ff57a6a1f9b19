# Prints the SHA-256 of one of JUCE's functions as the client copier finds and hashes it, for
# reviewing a JUCE version against a table's rows (docs/juce-client-patch.md); with OUT, also
# writes the function's text into OUT, which must not be there yet, so that it can be read and
# compared with another version's (sha256sum OUT gives the same hash).
#   cmake -DFILE=<one of JUCE's files> "-DFUNCTION=<a row's FUNCTION>" [-DOUT=<a new file>] -P FunctionText.cmake

cmake_minimum_required (VERSION 3.22)

include ("${CMAKE_CURRENT_LIST_DIR}/TextEdits.cmake")

function (_glazewheel_function_text_failed reason)
    message (FATAL_ERROR "FunctionText.cmake: ${reason}")
endfunction()

set (GLAZEWHEEL_TEXT_EDIT_FAILED _glazewheel_function_text_failed)

if ("${FILE}" STREQUAL "" OR "${FUNCTION}" STREQUAL "")
    message (FATAL_ERROR "usage: cmake -DFILE=<one of JUCE's files> \"-DFUNCTION=<a row's FUNCTION>\" [-DOUT=<a new file>] -P FunctionText.cmake")
endif()

get_filename_component (FILE "${FILE}" ABSOLUTE)

if (NOT EXISTS "${FILE}" OR IS_DIRECTORY "${FILE}")
    _glazewheel_function_text_failed ("${FILE} is not a file")
endif()

if (NOT "${OUT}" STREQUAL "")
    get_filename_component (OUT "${OUT}" ABSOLUTE)

    if (EXISTS "${OUT}" OR IS_SYMLINK "${OUT}")
        _glazewheel_function_text_failed ("${OUT} is there already; the text goes only into a new file")
    endif()
endif()

# Read as the copier reads JUCE's files, and found as it finds a row's function.
file (READ "${FILE}" _text)
glazewheel_find_function ("${_text}" "${FUNCTION}" _found)

if (NOT "${OUT}" STREQUAL "")
    file (WRITE "${OUT}" "${_found_function}")
endif()

execute_process (COMMAND "${CMAKE_COMMAND}" -E echo "${_found_hash}")
