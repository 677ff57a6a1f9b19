# Makes the build's copy of one of JUCE's plug-in clients, GLAZEWHEEL_CLIENT (VST3 or LV2), or of
# its Linux message queue (EVENTS): copies the client's files from JUCE_MODULES_DIR into
# GLAZEWHEEL_PATCHED_CLIENT_ROOT and makes the edits of the client's table (Vst3Edits.cmake,
# Lv2Edits.cmake, EventsEdits.cmake) in them, or stops CMake saying what did not match
# (docs/juce-client-patch.md describes the copies and how to review a new JUCE). Included by
# PatchClient.cmake; it also runs on its own (cmake -DGLAZEWHEEL_CLIENT=... -DJUCE_MODULES_DIR=...
# -DGLAZEWHEEL_PATCHED_CLIENT_ROOT=... -P CopyClient.cmake), as its tests run it on altered copies
# of JUCE's files.
#
# One header reached by two paths would be two headers to the compiler: a client that reached
# both JUCE's common header (juce_VST3Common.h) and a changed copy would not compile (they define
# the same classes), and the module's other sources include that header only for JUCE's hosting
# of the format, which the plug-in leaves off and a client with a changed copy refuses to compile
# beside.
#
# Sets GLAZEWHEEL_PATCHED_CLIENT_ENTRY (the copy of the client's entry file),
# GLAZEWHEEL_CLIENT_PATCH_SOURCES (JUCE's files it read) and GLAZEWHEEL_CLIENT_PATCH_SUMMARY (what
# it changed, in words).

cmake_policy (VERSION 3.18...3.22) # the project's, on its own too

include ("${CMAKE_CURRENT_LIST_DIR}/TextEdits.cmake")

# Each client's table of edits, beside this file.
function (glazewheel_client_edits_table client out_var)
    if ("${client}" STREQUAL "VST3")
        set (${out_var} Vst3Edits.cmake PARENT_SCOPE)
    elseif ("${client}" STREQUAL "LV2")
        set (${out_var} Lv2Edits.cmake PARENT_SCOPE)
    elseif ("${client}" STREQUAL "EVENTS")
        set (${out_var} EventsEdits.cmake PARENT_SCOPE)
    else()
        message (FATAL_ERROR "JUCE's code with edits is the VST3 and LV2 clients and EVENTS, not `${client}`")
    endif()
endfunction()

# The copy's folder holds nothing else: whatever else is in it goes (below).
if (NOT IS_DIRECTORY "${JUCE_MODULES_DIR}" OR NOT IS_ABSOLUTE "${GLAZEWHEEL_PATCHED_CLIENT_ROOT}"
    OR GLAZEWHEEL_PATCHED_CLIENT_ROOT MATCHES "^/*$")
    message (FATAL_ERROR "CopyClient.cmake needs JUCE_MODULES_DIR (JUCE's modules) and GLAZEWHEEL_PATCHED_CLIENT_ROOT "
                         "(an absolute path to the copy's own folder), not `${JUCE_MODULES_DIR}` and `${GLAZEWHEEL_PATCHED_CLIENT_ROOT}`")
endif()

glazewheel_client_edits_table ("${GLAZEWHEEL_CLIENT}" _glazewheel_edits_table)
set (GLAZEWHEEL_CLIENT_PATCH_SOURCES "")

function (_glazewheel_client_patch_failed reason)
    message (FATAL_ERROR "The ${GLAZEWHEEL_CLIENT} client in ${_glazewheel_client_dir} cannot be patched: ${reason}. "
                         "Review JUCE's code against the reasons in juce-client-patch/${_glazewheel_edits_table} and update that table.")
endfunction()

set (GLAZEWHEEL_TEXT_EDIT_FAILED _glazewheel_client_patch_failed)

# A table gives the client's files and, one row each, its edits:
#
#   FILE      client: the client's source file that defines its functions (its entry file, or in
#             JUCE 7 the file beside it that the entry file includes); common: the header of
#             juce_audio_processors that the client includes (GLAZEWHEEL_CLIENT_COMMON); or the
#             path of another of the module's files, which its entry file includes by that path
#
# The client's files are those of the module GLAZEWHEEL_CLIENT_MODULE (juce_audio_plugin_client
# unless the table says another). A table without a common header has the headers below included
# at the top of the file with the client rows' functions, which its entry file includes at file
# scope.
#   FUNCTION  the start of the function's first line, as JUCE writes it; the function runs from
#             there to the first closing brace at the start of a line indented as its first line,
#             or is that line if it ends in a closing brace, or in a semicolon (a declaration, as
#             of a class's member, after which the edit declares a member of its own)
#   REVIEWED  the JUCE versions whose text of the function was read and found to need the edit,
#             each with the SHA-256 of that text: a function whose text has no row's hash stops
#             the configure step, so that an update of JUCE is read again before it is built
#   OLD, NEW  OLD occurs once in the function and becomes NEW; a row without them records a text
#             that was read and needs no edit
#   REASON    why
#
# A function's rows are made in the table's order, those whose REVIEWED has the hash of the
# function's text: rows with different hashes are alternatives for JUCE versions whose texts
# differ, rows with the same hashes several edits in one function. The first client row's
# FUNCTION tells which of the client's files holds the client rows' functions.
#
# The new text calls the headers in GLAZEWHEEL_CLIENT_PATCH_HEADERS (this folder), which the client
# includes right after the common header. Where a row changes the common header, the client
# includes a changed copy of that header instead of JUCE's.
#
# REVIEWED's pairs become two lists, JUCE (the versions) and SHA256 (their texts' hashes); OLD, NEW
# and REASON may each be given as several strings, which are joined. Each row's fields become
# _glazewheel_edit_<n>_<FIELD>, the rows' numbers _glazewheel_edits.
set (_glazewheel_edits "")

function (glazewheel_client_edit)
    cmake_parse_arguments (PARSE_ARGV 0 row "" "FILE;FUNCTION" "REVIEWED;OLD;NEW;REASON")

    foreach (field OLD NEW REASON)
        list (JOIN row_${field} "" row_${field})
    endforeach()

    set (row_JUCE "")
    set (row_SHA256 "")
    set (well_formed TRUE)
    list (LENGTH row_REVIEWED length)

    while (length GREATER 1)
        list (POP_FRONT row_REVIEWED version hash)
        list (APPEND row_JUCE "${version}")
        list (APPEND row_SHA256 "${hash}")
        list (LENGTH row_REVIEWED length)

        if (NOT version MATCHES "^[0-9]+[.][0-9]+[.][0-9]+$" OR NOT hash MATCHES "^[0-9a-f]+$")
            set (well_formed FALSE)
        endif()
    endwhile()

    if (NOT well_formed OR NOT length EQUAL 0 OR "${row_JUCE}" STREQUAL "" OR row_UNPARSED_ARGUMENTS
        OR NOT "${row_FILE}" MATCHES "^(client|common|[A-Za-z0-9_/]+[.](cpp|h))$" OR "${row_FUNCTION}" STREQUAL "" OR "${row_REASON}" STREQUAL ""
        OR (NOT "${row_OLD}" STREQUAL "" AND "${row_NEW}" STREQUAL "") OR ("${row_OLD}" STREQUAL "" AND NOT "${row_NEW}" STREQUAL ""))
        message (FATAL_ERROR "juce-client-patch/${_glazewheel_edits_table}: the row for `${row_FUNCTION}` needs FILE (client, common or a path), "
                             "FUNCTION, REVIEWED (pairs of a JUCE version and a SHA-256) and REASON, and OLD and NEW together or neither")
    endif()

    list (LENGTH _glazewheel_edits row)

    foreach (field FILE FUNCTION JUCE SHA256 OLD NEW REASON)
        set (_glazewheel_edit_${row}_${field} "${row_${field}}" PARENT_SCOPE)
    endforeach()

    list (APPEND _glazewheel_edits ${row})
    set (_glazewheel_edits "${_glazewheel_edits}" PARENT_SCOPE)
endfunction()

include ("${CMAKE_CURRENT_LIST_DIR}/${_glazewheel_edits_table}")

if ("${GLAZEWHEEL_CLIENT_FILES}" STREQUAL "")
    message (FATAL_ERROR "juce-client-patch/${_glazewheel_edits_table} names no GLAZEWHEEL_CLIENT_FILES")
endif()

if ("${GLAZEWHEEL_CLIENT_MODULE}" STREQUAL "")
    set (GLAZEWHEEL_CLIENT_MODULE juce_audio_plugin_client)
endif()

set (_glazewheel_client_dir "${JUCE_MODULES_DIR}/${GLAZEWHEEL_CLIENT_MODULE}")
set (_glazewheel_patched_dir "${GLAZEWHEEL_PATCHED_CLIENT_ROOT}/${GLAZEWHEEL_CLIENT_MODULE}")

list (GET GLAZEWHEEL_CLIENT_FILES 0 _glazewheel_client_entry)
set (GLAZEWHEEL_PATCHED_CLIENT_ENTRY "${_glazewheel_patched_dir}/${_glazewheel_client_entry}")

# Makes the edits of the rows for file_key (client or common) in the text in text_var, whose file
# where names; sets edited_var to whether any row changed it, and appends the changed functions'
# names to GLAZEWHEEL_CLIENT_PATCH_SUMMARY.
function (_glazewheel_apply_edits file_key text_var where edited_var)
    set (text "${${text_var}}")
    set (handled "")
    set (edited FALSE)
    set (summary "${GLAZEWHEEL_CLIENT_PATCH_SUMMARY}")

    foreach (row IN LISTS _glazewheel_edits)
        if (NOT "${_glazewheel_edit_${row}_FILE}" STREQUAL "${file_key}" OR row IN_LIST handled)
            continue()
        endif()

        set (signature "${_glazewheel_edit_${row}_FUNCTION}")
        glazewheel_find_function ("${text}" "${signature}" found)
        set (matches "")
        set (reviewed "")

        foreach (other IN LISTS _glazewheel_edits)
            if ("${_glazewheel_edit_${other}_FILE}" STREQUAL "${file_key}" AND "${_glazewheel_edit_${other}_FUNCTION}" STREQUAL "${signature}")
                list (APPEND handled ${other})

                foreach (version hash IN ZIP_LISTS _glazewheel_edit_${other}_JUCE _glazewheel_edit_${other}_SHA256)
                    string (FIND "${reviewed}" " ${hash} (JUCE ${version})" listed)

                    if (listed EQUAL -1) # rows with several edits in one function give its hashes again
                        string (APPEND reviewed " ${hash} (JUCE ${version})")
                    endif()
                endforeach()

                if ("${found_hash}" IN_LIST _glazewheel_edit_${other}_SHA256)
                    list (APPEND matches ${other})
                endif()
            endif()
        endforeach()

        if ("${matches}" STREQUAL "")
            string (CONCAT reason "`${signature}` in ${where} is not the reviewed code (its SHA-256 is ${found_hash}; reviewed:${reviewed}); "
                                  "it was read because ${_glazewheel_edit_${row}_REASON}")
            _glazewheel_client_patch_failed ("${reason}")
        endif()

        set (function_edited FALSE)

        foreach (match IN LISTS matches)
            if (NOT "${_glazewheel_edit_${match}_OLD}" STREQUAL "")
                glazewheel_replace_once (found_function "${_glazewheel_edit_${match}_OLD}" "${_glazewheel_edit_${match}_NEW}" "`${signature}` in ${where}")
                set (function_edited TRUE)
            endif()
        endforeach()

        if (function_edited)
            set (text "${found_before}${found_function}${found_after}")
            set (edited TRUE)
            string (REGEX MATCH "[A-Za-z_][A-Za-z0-9_]* ?\\(" name "${signature}")
            string (REGEX REPLACE " ?[(]$" "" name "${name}")

            if ("${name}" STREQUAL "") # a declaration: the name before its initialiser
                string (REGEX MATCH "[A-Za-z_][A-Za-z0-9_]* *[{=;]" name "${signature}")
                string (REGEX REPLACE " *[{=;]$" "" name "${name}")
            endif()
            list (APPEND summary "${name} (${where})")
        endif()
    endforeach()

    set (${text_var} "${text}" PARENT_SCOPE)
    set (${edited_var} ${edited} PARENT_SCOPE)
    set (GLAZEWHEEL_CLIENT_PATCH_SUMMARY "${summary}" PARENT_SCOPE)
endfunction()

# Reads one of JUCE's files as text (CMake drops the carriage returns of JUCE's line ends).
macro (_glazewheel_read_juce_file path text_var)
    list (APPEND GLAZEWHEEL_CLIENT_PATCH_SOURCES "${path}")
    file (READ "${path}" ${text_var})
endmacro()

set (GLAZEWHEEL_CLIENT_PATCH_SUMMARY "")
set (_glazewheel_written "")

# JUCE's common header, as the client includes it: JUCE's own where no row changes it, otherwise
# the changed copy.
set (_edited FALSE)
set (_glazewheel_common_include "")
set (_glazewheel_common_replacement "")

if (NOT "${GLAZEWHEEL_CLIENT_COMMON}" STREQUAL "")
    get_filename_component (_glazewheel_common_name "${GLAZEWHEEL_CLIENT_COMMON}" NAME)
    set (_glazewheel_common_include "#include <${GLAZEWHEEL_CLIENT_COMMON}>\n")
    set (_glazewheel_common_replacement "${_glazewheel_common_include}")
    _glazewheel_read_juce_file ("${JUCE_MODULES_DIR}/${GLAZEWHEEL_CLIENT_COMMON}" _text)
    _glazewheel_apply_edits (common _text "${_glazewheel_common_name}" _edited)
endif()

if (_edited)
    set (_path "${GLAZEWHEEL_PATCHED_CLIENT_ROOT}/${GLAZEWHEEL_CLIENT_COMMON}")
    glazewheel_write_if_changed ("${_path}" "${_text}")
    list (APPEND _glazewheel_written "${_path}")

    # JUCE's hosting of the format would compile JUCE's own header into the module's other
    # sources, where the same classes would then be defined differently.
    string (CONCAT _glazewheel_common_replacement
            "#include \"${_path}\"\n"
            "#if JUCE_PLUGINHOST_${GLAZEWHEEL_CLIENT}\n"
            " #error \"JUCE's ${GLAZEWHEEL_CLIENT} hosting includes JUCE's own ${_glazewheel_common_name} beside the client's patched copy\"\n"
            "#endif\n")
endif()

# After the common header, the headers whose functions the new text calls.
foreach (_header IN LISTS GLAZEWHEEL_CLIENT_PATCH_HEADERS)
    string (APPEND _glazewheel_common_replacement "#include \"${CMAKE_CURRENT_LIST_DIR}/${_header}\"\n")
endforeach()

# The client's entry file, and those beside it that JUCE 7's entry includes; the client rows go
# into the one of them that holds their functions.
set (_glazewheel_client_files "${_glazewheel_client_entry}")

foreach (_file IN LISTS GLAZEWHEEL_CLIENT_FILES)
    if (NOT _file STREQUAL _glazewheel_client_entry AND EXISTS "${_glazewheel_client_dir}/${_file}")
        list (APPEND _glazewheel_client_files "${_file}")
    endif()
endforeach()

unset (_glazewheel_client_marker)

foreach (_row IN LISTS _glazewheel_edits)
    if ("${_glazewheel_edit_${_row}_FILE}" STREQUAL "client")
        set (_glazewheel_client_marker "${_glazewheel_edit_${_row}_FUNCTION}")
        break()
    endif()
endforeach()

if (NOT DEFINED _glazewheel_client_marker)
    message (FATAL_ERROR "juce-client-patch/${_glazewheel_edits_table} has no row for the client's file")
endif()

# Rows for other files of the module, by their paths: each such file is copied with its edits, where
# the entry file's relative include of it finds the copy.
set (_glazewheel_named_files "")

foreach (_row IN LISTS _glazewheel_edits)
    if (NOT "${_glazewheel_edit_${_row}_FILE}" MATCHES "^(client|common)$")
        list (APPEND _glazewheel_named_files "${_glazewheel_edit_${_row}_FILE}")
    endif()
endforeach()

list (REMOVE_DUPLICATES _glazewheel_named_files)

# The entry's copy ends by naming the files copied beside it, so that it changes, and is compiled
# again, when a table comes to copy another of JUCE's files: what the build recorded of the files
# it read (ninja's dependencies, ccache's manifests) names JUCE's file, which the new copy hides.
set (_glazewheel_copied_files ${_glazewheel_client_files} ${_glazewheel_named_files})
list (REMOVE_ITEM _glazewheel_copied_files "${_glazewheel_client_entry}")
list (JOIN _glazewheel_copied_files ", " _glazewheel_copied_files)

unset (_glazewheel_patched_file)

foreach (_file IN LISTS _glazewheel_client_files)
    _glazewheel_read_juce_file ("${_glazewheel_client_dir}/${_file}" _text)
    string (FIND "${_text}" "${_glazewheel_client_marker}" _at)

    if (NOT _at EQUAL -1)
        if ("${_glazewheel_common_include}" STREQUAL "")
            set (_text "${_glazewheel_common_replacement}${_text}")
        else()
            glazewheel_replace_once (_text "${_glazewheel_common_include}" "${_glazewheel_common_replacement}" "${_file}")
        endif()

        _glazewheel_apply_edits (client _text "${_file}" _edited)
        set (_glazewheel_patched_file "${_file}")
    endif()

    if (_file STREQUAL _glazewheel_client_entry AND NOT "${_glazewheel_copied_files}" STREQUAL "")
        string (APPEND _text "\n// The build's copy, compiled with its copies of ${_glazewheel_copied_files}\n")
    endif()

    glazewheel_write_if_changed ("${_glazewheel_patched_dir}/${_file}" "${_text}")
    list (APPEND _glazewheel_written "${_glazewheel_patched_dir}/${_file}")
endforeach()

if (NOT DEFINED _glazewheel_patched_file)
    _glazewheel_client_patch_failed ("no file has `${_glazewheel_client_marker}`")
endif()

# JUCE 7's entry file reaches the file beside it through a relative include, which finds the copy there.
if (NOT _glazewheel_patched_file STREQUAL _glazewheel_client_entry)
    file (READ "${GLAZEWHEEL_PATCHED_CLIENT_ENTRY}" _text)
    glazewheel_count_occurrences ("${_text}" "#include \"${_glazewheel_patched_file}\"" _count)

    if (NOT _count EQUAL 1)
        _glazewheel_client_patch_failed ("${_glazewheel_client_entry} does not include ${_glazewheel_patched_file}")
    endif()
endif()

file (READ "${GLAZEWHEEL_PATCHED_CLIENT_ENTRY}" _glazewheel_entry_text)

foreach (_file IN LISTS _glazewheel_named_files)
    glazewheel_count_occurrences ("${_glazewheel_entry_text}" "#include \"${_file}\"" _count)

    if (NOT _count EQUAL 1 OR NOT EXISTS "${_glazewheel_client_dir}/${_file}")
        _glazewheel_client_patch_failed ("${_glazewheel_client_entry} does not include ${_file} once, or it is missing")
    endif()

    _glazewheel_read_juce_file ("${_glazewheel_client_dir}/${_file}" _text)
    _glazewheel_apply_edits ("${_file}" _text "${_file}" _edited)
    glazewheel_write_if_changed ("${_glazewheel_patched_dir}/${_file}" "${_text}")
    list (APPEND _glazewheel_written "${_glazewheel_patched_dir}/${_file}")
endforeach()

# Nothing else may linger in the copy's folder.
file (GLOB_RECURSE _glazewheel_lingering "${GLAZEWHEEL_PATCHED_CLIENT_ROOT}/*")
list (REMOVE_ITEM _glazewheel_lingering ${_glazewheel_written})

if (_glazewheel_lingering)
    file (REMOVE ${_glazewheel_lingering})
endif()

list (JOIN GLAZEWHEEL_CLIENT_PATCH_SUMMARY ", " GLAZEWHEEL_CLIENT_PATCH_SUMMARY)
