# Tests of the copy of JUCE's VST3 client: CopyClient.cmake, run on its own on copies of JUCE's
# files, must make the copy from JUCE's files as they are without rewriting an unchanged copy, and
# must stop, saying why, on each kind of JUCE code it was not reviewed for; the text helpers must
# refuse an insertion that does not take and a function without an end.
#   cmake -DJUCE_MODULES_DIR=... -DSCRATCH=<an empty or scratch folder> -P CopyClientTests.cmake

cmake_minimum_required (VERSION 3.22)

set (copy_client "${CMAKE_CURRENT_LIST_DIR}/CopyClient.cmake")
set (common_file juce_audio_processors/format_types/juce_VST3Common.h)
set (common_include "#include <${common_file}>\n")
set (failures 0)

file (REMOVE_RECURSE "${SCRATCH}")

# The client's file with the controller: the one that holds setStateInformation.
foreach (candidate juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp)
    if (EXISTS "${JUCE_MODULES_DIR}/${candidate}")
        file (READ "${JUCE_MODULES_DIR}/${candidate}" text)
        string (FIND "${text}" "void setStateInformation (const void* data, int sizeAsInt)" at)

        if (NOT at EQUAL -1)
            set (client_file "${candidate}")
            break()
        endif()
    endif()
endforeach()

if (NOT DEFINED client_file)
    message (FATAL_ERROR "no file of the client in ${JUCE_MODULES_DIR} has setStateInformation")
endif()

function (fail what)
    message (SEND_ERROR "FAILED: ${what}")
    math (EXPR failures "${failures} + 1")
    set (failures ${failures} PARENT_SCOPE)
endfunction()

# Runs CopyClient.cmake on the modules in modules_dir into copy_dir; sets result_var and output_var.
function (run_copy modules_dir copy_dir result_var output_var)
    execute_process (COMMAND "${CMAKE_COMMAND}" "-DJUCE_MODULES_DIR=${modules_dir}" "-DGLAZEWHEEL_PATCHED_CLIENT_ROOT=${copy_dir}"
                             -P "${copy_client}"
                     RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string (REGEX REPLACE "[ \n]+" " " output "${output}") # CMake wraps its messages' lines
    set (${result_var} "${result}" PARENT_SCOPE)
    set (${output_var} "${output}" PARENT_SCOPE)
endfunction()

# Sets out_var to a regular expression that matches text literally, with its white space as
# run_copy leaves it.
function (literal_pattern text out_var)
    string (REGEX REPLACE "[ \n]+" " " text "${text}")
    string (REGEX REPLACE "([][+.*()^$?|\\{}])" "\\\\\\1" text "${text}")
    set (${out_var} "${text}" PARENT_SCOPE)
endfunction()

# A folder of JUCE's modules holding only the files the copy reads, the one in which `file` (client
# or common) replaces the first occurrence of `old` with `new`.
function (altered_modules name file old new out_var)
    set (modules "${SCRATCH}/${name}/modules")

    foreach (path "${client_file}" juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp "${common_file}")
        file (READ "${JUCE_MODULES_DIR}/${path}" text)

        if (("${file}" STREQUAL "client" AND path STREQUAL client_file) OR ("${file}" STREQUAL "common" AND path STREQUAL common_file))
            string (FIND "${text}" "${old}" at)

            if (at EQUAL -1)
                message (FATAL_ERROR "case ${name}: JUCE's ${path} has no `${old}` to alter")
            endif()

            string (SUBSTRING "${text}" 0 ${at} before)
            string (LENGTH "${old}" length)
            math (EXPR at "${at} + ${length}")
            string (SUBSTRING "${text}" ${at} -1 after)
            set (text "${before}${new}${after}")
        endif()

        file (WRITE "${modules}/${path}" "${text}")
    endforeach()

    set (${out_var} "${modules}" PARENT_SCOPE)
endfunction()

# JUCE's files as they are: the copy is made, and made again it is left as it was.
set (copy "${SCRATCH}/unchanged/copy")
run_copy ("${JUCE_MODULES_DIR}" "${copy}" result output)

if (NOT result EQUAL 0)
    fail ("the copy of JUCE's own client: ${output}")
else()
    file (GLOB_RECURSE copies "${copy}/*")
    execute_process (COMMAND touch -d @0 ${copies} RESULT_VARIABLE touched)
    file (WRITE "${copy}/lingering.txt" "")
    run_copy ("${JUCE_MODULES_DIR}" "${copy}" result output)

    foreach (path IN LISTS copies)
        file (TIMESTAMP "${path}" stamp "%s" UTC)

        if (NOT touched EQUAL 0 OR NOT stamp STREQUAL "0")
            fail ("making the copy again rewrote ${path}, which had not changed")
        endif()
    endforeach()

    if (NOT result EQUAL 0 OR EXISTS "${copy}/lingering.txt")
        fail ("making the copy again left a file that is not part of it, or failed: ${output}")
    endif()
endif()

# name, file (client or common), the text altered, what it becomes, and what the refusal says.
string (REPLACE "juce_audio_plugin_client/" "" client_where "${client_file}")
set (private_reader "void setJucePrivateStateInformation (const void* data, int sizeInBytes)")
set (input_setup "static void setUpInputChannels (Steinberg::Vst::ProcessData& data,")
set (cases
    "function-changed" client
    "ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes))"
    "ValueTree::readFromData (data, (size_t) sizeInBytes)"
    "`${private_reader}` in ${client_where} is not the reviewed code"

    "common-function-changed" common
    "${input_setup}"
    "${input_setup} // changed"
    "`${input_setup}` in juce_VST3Common.h is not the reviewed code"

    "function-twice" client
    "${private_reader}"
    "// ${private_reader}\n    ${private_reader}"
    "`${private_reader}` occurs 2 times, not once"

    "function-missing" client
    "${private_reader}"
    "void setJucePrivateStateInformation (const void* bytes, int sizeInBytes)"
    "`${private_reader}` occurs 0 times, not once"

    "include-twice" client
    "${common_include}"
    "${common_include}${common_include}"
    "${client_where} has 2 occurrences of `${common_include}`, not one"

    "include-missing" client
    "${common_include}"
    "#include \"../../${common_file}\"\n"
    "${client_where} has 0 occurrences of `${common_include}`, not one")

list (LENGTH cases length)
math (EXPR last "${length} - 1")

foreach (at RANGE 0 ${last} 5)
    math (EXPR file_at "${at} + 1")
    math (EXPR old_at "${at} + 2")
    math (EXPR new_at "${at} + 3")
    math (EXPR says_at "${at} + 4")
    list (GET cases ${at} name)
    list (GET cases ${file_at} file)
    list (GET cases ${old_at} old)
    list (GET cases ${new_at} new)
    list (GET cases ${says_at} says)

    altered_modules ("${name}" ${file} "${old}" "${new}" modules)
    run_copy ("${modules}" "${SCRATCH}/${name}/copy" result output)

    literal_pattern ("${says}" pattern)

    if (result EQUAL 0 OR NOT output MATCHES "cannot be patched: .*${pattern}.*Review JUCE's code against the reasons in juce-client-patch/Edits[.]cmake")
        fail ("case ${name}: expected a refusal saying `${says}`, got (exit ${result}): ${output}")
    endif()

    # A text that is not the reviewed one is refused with the reason it was read for.
    if (name MATCHES "changed$" AND NOT output MATCHES "[(]JUCE [0-9.]+[)][)]; it was read because [^ ]")
        fail ("case ${name}: the refusal does not say why the function was read: ${output}")
    endif()
endforeach()

# The text helpers' own refusals.
set (helper_cases
    "insertion-fails" "set (text \"a X b Y\")\nglazewheel_replace_once (text \"X\" \"Y\" \"the text\")"
    "the insertion of `Y` into the text did not take"

    "no-end" "glazewheel_find_function (\"    void f()\\n    {\\n        x = 1\\n}\\n\" \"void f()\" found)"
    "`void f()` has no end")

list (LENGTH helper_cases length)
math (EXPR last "${length} - 1")

foreach (at RANGE 0 ${last} 3)
    math (EXPR script_at "${at} + 1")
    math (EXPR says_at "${at} + 2")
    list (GET helper_cases ${at} name)
    list (GET helper_cases ${script_at} script)
    list (GET helper_cases ${says_at} says)

    set (path "${SCRATCH}/${name}.cmake")
    file (WRITE "${path}" "include (\"${CMAKE_CURRENT_LIST_DIR}/TextEdits.cmake\")\n"
                          "function (refuse reason)\n    message (FATAL_ERROR \"refused: \${reason}\")\nendfunction()\n"
                          "set (GLAZEWHEEL_TEXT_EDIT_FAILED refuse)\n${script}\n")
    execute_process (COMMAND "${CMAKE_COMMAND}" -P "${path}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string (REGEX REPLACE "[ \n]+" " " output "${output}")

    literal_pattern ("${says}" pattern)

    if (result EQUAL 0 OR NOT output MATCHES "refused: ${pattern}")
        fail ("helper case ${name}: expected a refusal saying `${says}`, got (exit ${result}): ${output}")
    endif()
endforeach()

# The function finder: a case's name, the text, the signature, and the function it must find there.
include ("${CMAKE_CURRENT_LIST_DIR}/TextEdits.cmake")
set (GLAZEWHEEL_TEXT_EDIT_FAILED fail)
set (finder_cases
    "member" "    void f()\n    {\n        if (x)\n        {\n        }\n}\n    }\n    void g()\n    {\n    }\n" "void f()"
    "void f()\n    {\n        if (x)\n        {\n        }\n}\n    }"

    "outside a class" "void f()\n{\n    auto g = [] ()\n    {\n    }\n}\n\nvoid g()\n{\n}\n" "void f()"
    "void f()\n{\n    auto g = [] ()\n    {\n    }\n}"

    "one line" "    void f() {}\n    void g()\n    {\n    }\n" "void f()"
    "void f() {}")

list (LENGTH finder_cases length)
math (EXPR last "${length} - 1")

foreach (at RANGE 0 ${last} 4)
    math (EXPR text_at "${at} + 1")
    math (EXPR signature_at "${at} + 2")
    math (EXPR expected_at "${at} + 3")
    list (GET finder_cases ${at} name)
    list (GET finder_cases ${text_at} text)
    list (GET finder_cases ${signature_at} signature)
    list (GET finder_cases ${expected_at} expected)

    glazewheel_find_function ("${text}" "${signature}" found)
    string (SHA256 expected_hash "${expected}")

    if (NOT "${found_before}${found_function}${found_after}" STREQUAL "${text}" OR NOT "${found_function}" STREQUAL "${expected}"
        OR NOT found_hash STREQUAL expected_hash)
        fail ("finder case ${name}: found `${found_function}` (SHA-256 ${found_hash}), not `${expected}`")
    endif()
endforeach()

if (failures GREATER 0)
    message (FATAL_ERROR "${failures} of the client copy's checks failed")
endif()

message (STATUS "the client copy is made from JUCE's files as they are, kept when unchanged, and refuses every altered case")
