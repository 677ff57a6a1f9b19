# Exact text edits for copies of source files, each checked: an anchor must occur exactly once, an
# insertion must take, a function is found by its first line and ends at the first closing brace
# at its own indentation. A failure is reported through the function whose name is in
# GLAZEWHEEL_TEXT_EDIT_FAILED, which must stop CMake (message (FATAL_ERROR ...)).

# Sets out_var to how often needle occurs in text.
function (glazewheel_count_occurrences text needle out_var)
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

# Replaces the one occurrence of old with new in the text in text_var, or fails; where names the
# text in the message.
function (glazewheel_replace_once text_var old new where)
    glazewheel_count_occurrences ("${${text_var}}" "${old}" count)

    if (NOT count EQUAL 1)
        cmake_language (CALL "${GLAZEWHEEL_TEXT_EDIT_FAILED}" "${where} has ${count} occurrences of `${old}`, not one")
    endif()

    string (REPLACE "${old}" "${new}" result "${${text_var}}")
    glazewheel_count_occurrences ("${result}" "${new}" inserted)

    if (NOT inserted EQUAL 1)
        cmake_language (CALL "${GLAZEWHEEL_TEXT_EDIT_FAILED}" "the insertion of `${new}` into ${where} did not take")
    endif()

    set (${text_var} "${result}" PARENT_SCOPE)
endfunction()

# Finds in text the function that starts with signature and sets <prefix>_before, <prefix>_function
# and <prefix>_after to the text before, of and after it, and <prefix>_hash to the function's
# SHA-256. The function runs from signature to the first closing brace at the start of a line
# indented as the signature's line (four spaces for a member function, none for a function outside
# a class), that brace included; a function whose first line ends in a closing brace
# (`void activate() {}`) is that line, and so is a declaration, a first line that ends in a
# semicolon (a class's member `bool ready = false;`, after which an edit can declare another).
function (glazewheel_find_function text signature prefix)
    glazewheel_count_occurrences ("${text}" "${signature}" count)

    if (NOT count EQUAL 1)
        cmake_language (CALL "${GLAZEWHEEL_TEXT_EDIT_FAILED}" "`${signature}` occurs ${count} times, not once")
    endif()

    string (FIND "${text}" "${signature}" start)
    string (SUBSTRING "${text}" 0 ${start} before)
    string (SUBSTRING "${text}" ${start} -1 rest)
    string (FIND "${before}" "\n" line_start REVERSE)
    math (EXPR line_start "${line_start} + 1")
    string (SUBSTRING "${before}" ${line_start} -1 line_start)
    string (REGEX MATCH "^[ \t]+" indentation "${line_start}")
    string (FIND "${rest}" "\n" first_line_length)
    string (SUBSTRING "${rest}" 0 ${first_line_length} first_line)

    if (first_line MATCHES "{.*}$" OR first_line MATCHES ";$")
        string (LENGTH "${first_line}" length)
    else()
        set (function_end "\n${indentation}}\n")
        string (FIND "${rest}" "${function_end}" length)

        if (length EQUAL -1)
            cmake_language (CALL "${GLAZEWHEEL_TEXT_EDIT_FAILED}" "`${signature}` has no end")
        endif()

        string (LENGTH "${function_end}" end_length)
        math (EXPR length "${length} + ${end_length} - 1") # the brace's line without its line break
    endif()

    string (SUBSTRING "${rest}" 0 ${length} function)
    string (SUBSTRING "${rest}" ${length} -1 after)
    string (SHA256 hash "${function}")

    set (${prefix}_before "${before}" PARENT_SCOPE)
    set (${prefix}_function "${function}" PARENT_SCOPE)
    set (${prefix}_after "${after}" PARENT_SCOPE)
    set (${prefix}_hash "${hash}" PARENT_SCOPE)
endfunction()

# Writes content to path unless the file already holds exactly that, so that a file nothing has
# changed keeps its time stamp and nothing that depends on it is built again.
function (glazewheel_write_if_changed path content)
    if (EXISTS "${path}")
        file (READ "${path}" existing)

        if (existing STREQUAL content)
            return()
        endif()
    endif()

    file (WRITE "${path}" "${content}")
endfunction()
