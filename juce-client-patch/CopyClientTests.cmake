# Tests of the copies of JUCE's VST3 and LV2 clients and of its Linux message queue: CopyClient.cmake, run on its own on copies
# of JUCE's files, must make each copy from JUCE's files as they are without rewriting an unchanged
# copy, and must stop, saying why, on each kind of JUCE code it was not reviewed for; the text
# helpers must refuse an insertion that does not take and a function without an end, and find a
# function inside a class, outside one and on one line, and a member's declaration.
#   cmake -DJUCE_MODULES_DIR=... -DSCRATCH=<an empty or scratch folder> -P CopyClientTests.cmake

cmake_minimum_required (VERSION 3.22)

set (copy_client "${CMAKE_CURRENT_LIST_DIR}/CopyClient.cmake")
set (failures 0)

file (REMOVE_RECURSE "${SCRATCH}")

# Each client: its entry file, the file beside it that JUCE 7's entry includes (or the files of
# which one holds its functions, in each JUCE, joined by |), the common header whose include the
# patch's headers follow (- for none), a function of the client's, and its table of edits.
set (clients
    VST3 juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
    juce_audio_processors/format_types/juce_VST3Common.h "void setStateInformation (const void* data, int sizeAsInt)"
    Vst3Edits.cmake

    LV2 juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp juce_audio_plugin_client/LV2/juce_LV2_Client.cpp
    juce_audio_processors/format_types/juce_LV2Common.h "void activate() {}"
    Lv2Edits.cmake

    EVENTS juce_events/juce_events.cpp "juce_events/native/juce_linux_Messaging.cpp|juce_events/native/juce_Messaging_linux.cpp"
    - "void postMessage (MessageManager::MessageBase* const msg) noexcept"
    EventsEdits.cmake)

# The other file of the module that a table edits, by its path.
set (EVENTS_other_file juce_events/messages/juce_MessageManager.cpp)

list (LENGTH clients length)
math (EXPR last "${length} - 1")

foreach (at RANGE 0 ${last} 6)
    list (SUBLIST clients ${at} 6 fields)
    list (POP_FRONT fields client entry_file beside_file common_file function table)
    list (APPEND client_names ${client})
    set (${client}_entry_file "${entry_file}")
    set (${client}_common_file "${common_file}")
    set (${client}_table "${table}")
    set (${client}_function "${function}")

    # The client's file with its functions: the one that holds the function.
    string (REPLACE "|" ";" beside_file "${beside_file}")

    foreach (candidate ${beside_file} "${entry_file}")
        if (EXISTS "${JUCE_MODULES_DIR}/${candidate}")
            file (READ "${JUCE_MODULES_DIR}/${candidate}" text)
            string (FIND "${text}" "${function}" found)

            if (NOT found EQUAL -1)
                set (${client}_client_file "${candidate}")
                string (REGEX REPLACE "^[a-z_]+/(.*)$" "\\1" ${client}_where "${candidate}")
                break()
            endif()
        endif()
    endforeach()

    if (NOT DEFINED ${client}_client_file)
        message (FATAL_ERROR "no file of the ${client} client in ${JUCE_MODULES_DIR} has `${function}`")
    endif()
endforeach()

function (fail what)
    message (SEND_ERROR "FAILED: ${what}")
    math (EXPR failures "${failures} + 1")
    set (failures ${failures} PARENT_SCOPE)
endfunction()

# Runs CopyClient.cmake for client on the modules in modules_dir into copy_dir; sets result_var
# and output_var.
function (run_copy client modules_dir copy_dir result_var output_var)
    execute_process (COMMAND "${CMAKE_COMMAND}" "-DGLAZEWHEEL_CLIENT=${client}" "-DJUCE_MODULES_DIR=${modules_dir}"
                             "-DGLAZEWHEEL_PATCHED_CLIENT_ROOT=${copy_dir}" -P "${copy_client}"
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

# A folder of JUCE's modules holding only the files that the client's copy reads, the one in which
# `file` (client, common, entry or other) replaces the first occurrence of `old` with `new`.
function (altered_modules name client file old new out_var)
    set (modules "${SCRATCH}/${name}/modules")
    set (altered "${${client}_${file}_file}")
    set (paths "${${client}_client_file}" "${${client}_entry_file}" ${${client}_other_file})

    if (NOT "${${client}_common_file}" STREQUAL "-")
        list (APPEND paths "${${client}_common_file}")
    endif()

    foreach (path IN LISTS paths)
        file (READ "${JUCE_MODULES_DIR}/${path}" text)

        if (path STREQUAL altered)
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

# JUCE's files as they are: each copy is made, and made again it is left as it was.
foreach (client IN LISTS client_names)
    set (copy "${SCRATCH}/unchanged-${client}/copy")
    run_copy (${client} "${JUCE_MODULES_DIR}" "${copy}" result output)

    if (NOT result EQUAL 0)
        fail ("the copy of JUCE's own ${client} client: ${output}")
        continue()
    endif()

    file (GLOB_RECURSE copies "${copy}/*")
    execute_process (COMMAND touch -d @0 ${copies} RESULT_VARIABLE touched)
    file (WRITE "${copy}/lingering.txt" "")
    run_copy (${client} "${JUCE_MODULES_DIR}" "${copy}" result output)

    foreach (path IN LISTS copies)
        file (TIMESTAMP "${path}" stamp "%s" UTC)

        if (NOT touched EQUAL 0 OR NOT stamp STREQUAL "0")
            fail ("making the ${client} copy again rewrote ${path}, which had not changed")
        endif()
    endforeach()

    if (NOT result EQUAL 0 OR EXISTS "${copy}/lingering.txt")
        fail ("making the ${client} copy again left a file that is not part of it, or failed: ${output}")
    endif()
endforeach()

# name, client, file (client, common, entry or other), the text altered, what it becomes, and what
# the refusal says.
set (common_include "#include <${VST3_common_file}>\n")
set (private_reader "void setJucePrivateStateInformation (const void* data, int sizeInBytes)")
set (input_setup "static void setUpInputChannels (Steinberg::Vst::ProcessData& data,")
set (lv2_include "#include <${LV2_common_file}>\n")
set (lv2_run "void run (uint32_t numSteps)")
set (lv2_prepare "void prepare (double sampleRate, int maxBlockSize)")
set (lv2_descriptor "LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)")
set (events_post "void postMessage (MessageManager::MessageBase* const msg) noexcept")
set (events_thread_check "bool MessageManager::isThisTheMessageThread() const noexcept")
set (cases
    "function-changed" VST3 client
    "ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes))"
    "ValueTree::readFromData (data, (size_t) sizeInBytes)"
    "`${private_reader}` in ${VST3_where} is not the reviewed code"

    "common-function-changed" VST3 common
    "${input_setup}"
    "${input_setup} // changed"
    "`${input_setup}` in juce_VST3Common.h is not the reviewed code"

    "function-twice" VST3 client
    "${private_reader}"
    "// ${private_reader}\n    ${private_reader}"
    "`${private_reader}` occurs 2 times, not once"

    "function-missing" VST3 client
    "${private_reader}"
    "void setJucePrivateStateInformation (const void* bytes, int sizeInBytes)"
    "`${private_reader}` occurs 0 times, not once"

    "include-twice" VST3 client
    "${common_include}"
    "${common_include}${common_include}"
    "${VST3_where} has 2 occurrences of `${common_include}`, not one"

    "include-missing" VST3 client
    "${common_include}"
    "#include \"../../${VST3_common_file}\"\n"
    "${VST3_where} has 0 occurrences of `${common_include}`, not one"

    "lv2-function-changed" LV2 client
    "${lv2_run}\n    {\n"
    "${lv2_run}\n    {\n        // changed\n"
    "`${lv2_run}` in ${LV2_where} is not the reviewed code"

    "lv2-read-function-changed" LV2 client
    "${lv2_prepare}\n    {\n"
    "${lv2_prepare}\n    {\n        // changed\n"
    "`${lv2_prepare}` in ${LV2_where} is not the reviewed code"

    "lv2-one-line-function-changed" LV2 client
    "void activate() {}"
    "void activate() { /* changed */ }"
    "`void activate()` in ${LV2_where} is not the reviewed code"

    "lv2-function-outside-a-class-changed" LV2 client
    "\n}\n\nstatic Optional<float> findScaleFactor"
    "\n    // changed\n}\n\nstatic Optional<float> findScaleFactor"
    "`${lv2_descriptor}` in ${LV2_where} is not the reviewed code"

    "lv2-function-missing" LV2 client
    "void activate() {}"
    "void activateInstance() {}"
    "no file has `void activate()`"

    "lv2-include-missing" LV2 client
    "${lv2_include}"
    "#include \"../../${LV2_common_file}\"\n"
    "${LV2_where} has 0 occurrences of `${lv2_include}`, not one"

    "events-function-changed" EVENTS client
    "queue.add (msg)"
    "queue.addIfNotAlreadyThere (msg)"
    "`${events_post}` in ${EVENTS_where} is not the reviewed code"

    "events-other-file-changed" EVENTS other
    "${events_thread_check}\n{\n"
    "${events_thread_check}\n{\n    // changed\n"
    "`${events_thread_check}` in messages/juce_MessageManager.cpp is not the reviewed code"

    "events-other-file-not-included" EVENTS entry
    "#include \"messages/juce_MessageManager.cpp\""
    "#include \"messages/../messages/juce_MessageManager.cpp\""
    "juce_events.cpp does not include messages/juce_MessageManager.cpp once")

list (LENGTH cases length)
math (EXPR last "${length} - 1")

foreach (at RANGE 0 ${last} 6)
    list (SUBLIST cases ${at} 6 fields)
    list (POP_FRONT fields name client file old new says)
    altered_modules ("${name}" ${client} ${file} "${old}" "${new}" modules)
    run_copy (${client} "${modules}" "${SCRATCH}/${name}/copy" result output)

    literal_pattern ("${says}" pattern)
    literal_pattern ("${${client}_table}" table_pattern)

    if (result EQUAL 0 OR NOT output MATCHES "The ${client} client in .* cannot be patched: .*${pattern}.*Review JUCE's code against the reasons in juce-client-patch/${table_pattern}")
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
    list (SUBLIST helper_cases ${at} 3 fields)
    list (POP_FRONT fields name script says)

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
    list (SUBLIST finder_cases ${at} 4 fields)
    list (POP_FRONT fields name text signature expected)

    glazewheel_find_function ("${text}" "${signature}" found)
    string (SHA256 expected_hash "${expected}")

    if (NOT "${found_before}${found_function}${found_after}" STREQUAL "${text}" OR NOT "${found_function}" STREQUAL "${expected}"
        OR NOT found_hash STREQUAL expected_hash)
        fail ("finder case ${name}: found `${found_function}` (SHA-256 ${found_hash}), not `${expected}`")
    endif()
endforeach()

# A declaration, a line ending in a semicolon, which a CMake list cannot hold.
string (ASCII 59 semicolon)
set (text "    bool ready = false${semicolon}\n    void g()\n    {\n    }\n")
glazewheel_find_function ("${text}" "bool ready = false" found)

if (NOT "${found_before}${found_function}${found_after}" STREQUAL "${text}" OR NOT "${found_function}" STREQUAL "bool ready = false${semicolon}")
    fail ("finder case declaration: found `${found_function}`, not the declaration's line")
endif()

# FunctionText.cmake, the reviewer's view of a function: for each client's function in this JUCE
# it prints a hash that the client's table lists (the copies above were made, so the text is a
# reviewed one) and writes exactly the text with that hash, starting with the function's first
# line; it refuses to write over a file that is there.
foreach (client IN LISTS client_names)
    set (out "${SCRATCH}/function-text-${client}.txt")
    execute_process (COMMAND "${CMAKE_COMMAND}" "-DFILE=${JUCE_MODULES_DIR}/${${client}_client_file}" "-DFUNCTION=${${client}_function}"
                             "-DOUT=${out}" -P "${CMAKE_CURRENT_LIST_DIR}/FunctionText.cmake"
                     RESULT_VARIABLE result OUTPUT_VARIABLE printed ERROR_VARIABLE output)
    string (STRIP "${printed}" printed)
    file (READ "${CMAKE_CURRENT_LIST_DIR}/${${client}_table}" table_text)
    set (written_hash "")
    set (written "")

    if (EXISTS "${out}")
        file (SHA256 "${out}" written_hash)
        file (READ "${out}" written)
    endif()

    string (FIND "${table_text}" " ${printed}\n" listed)
    string (FIND "${written}" "${${client}_function}" starts)

    if (NOT result EQUAL 0 OR NOT printed MATCHES "^[0-9a-f]+$" OR listed EQUAL -1 OR NOT written_hash STREQUAL printed OR NOT starts EQUAL 0)
        fail ("FunctionText.cmake on the ${client} client's `${${client}_function}` printed `${printed}` (exit ${result}: ${output}), "
              "which ${${client}_table} does not list or ${out} does not hold")
    endif()

    execute_process (COMMAND "${CMAKE_COMMAND}" "-DFILE=${JUCE_MODULES_DIR}/${${client}_client_file}" "-DFUNCTION=${${client}_function}"
                             "-DOUT=${out}" -P "${CMAKE_CURRENT_LIST_DIR}/FunctionText.cmake"
                     RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE output)
    string (REGEX REPLACE "[ \n]+" " " output "${output}") # CMake wraps its messages' lines
    file (SHA256 "${out}" again)

    if (result EQUAL 0 OR NOT again STREQUAL written_hash OR NOT output MATCHES "is there already")
        fail ("FunctionText.cmake wrote over ${out}, or did not say why it would not (exit ${result}): ${output}")
    endif()
endforeach()

if (failures GREATER 0)
    message (FATAL_ERROR "${failures} of the client copy's checks failed")
endif()

message (STATUS "the client copy is made from JUCE's files as they are, kept when unchanged, and refuses every altered case")
