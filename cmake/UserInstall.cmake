# The user install (GLAZEWHEEL_USER_INSTALL, Install.cmake): the plug-ins into the home folder of
# whoever runs `cmake --install`, where hosts look for a user's own, and the factory presets into
# ~/.vst3/presets/Quillfen/Glazewheel/. It runs at install time, with
#   GLAZEWHEEL_USER_VST3_BUNDLE      the built Glazewheel.vst3
#   GLAZEWHEEL_USER_LV2_BUNDLE       the built Glazewheel.lv2, or empty where there is none
#   GLAZEWHEEL_USER_FACTORY_PRESETS  the folder of the factory presets, or empty
# and runs on its own too (cmake -D... -P UserInstall.cmake), as its test runs it.
#
# The bundles are the plug-in's own and replace an earlier copy file by file. The presets folder is
# also where hosts save the user's own presets, under names the user chooses, a factory preset's
# among them: a file there is replaced only if it is a factory preset that an earlier install put
# there and nobody has changed since, which the install knows from the hashes it records beside
# them (in a file whose name starts with a dot, which hosts do not list). Every other file stays as
# it is, a user's file with a factory preset's name too (the install says so), and the install
# removes nothing.

cmake_policy (VERSION 3.18...3.22)

set (_home "$ENV{HOME}")

if (NOT IS_DIRECTORY "${_home}")
    message (FATAL_ERROR "No home folder to install into: HOME is '${_home}'")
endif()

if (NOT IS_DIRECTORY "${GLAZEWHEEL_USER_VST3_BUNDLE}")
    message (FATAL_ERROR "No VST3 bundle to install at '${GLAZEWHEEL_USER_VST3_BUNDLE}': build the plug-in first")
endif()

file (INSTALL "${GLAZEWHEEL_USER_VST3_BUNDLE}/" DESTINATION "${_home}/.vst3/Glazewheel.vst3" USE_SOURCE_PERMISSIONS)

if (GLAZEWHEEL_USER_LV2_BUNDLE)
    file (INSTALL "${GLAZEWHEEL_USER_LV2_BUNDLE}/" DESTINATION "${_home}/.lv2/Glazewheel.lv2" USE_SOURCE_PERMISSIONS)
endif()

if (NOT GLAZEWHEEL_USER_FACTORY_PRESETS)
    return()
endif()

file (GLOB _factory LIST_DIRECTORIES false "${GLAZEWHEEL_USER_FACTORY_PRESETS}/*.vstpreset")

if (NOT _factory)
    message (FATAL_ERROR "No factory presets in ${GLAZEWHEEL_USER_FACTORY_PRESETS}: build the target glazewheel_factory_presets")
endif()

# file (INSTALL) puts DESTDIR before its destination; everything else here reads and writes there.
set (_presets "${_home}/.vst3/presets/Quillfen/Glazewheel")
set (_staged "$ENV{DESTDIR}${_presets}")
set (_record "${_staged}/.glazewheel-factory-presets")

# The record: one line per factory preset that an install put there, "SHA-256 FILE-NAME".
set (_recorded_names "")

if (EXISTS "${_record}")
    file (STRINGS "${_record}" _lines)

    foreach (_line IN LISTS _lines)
        if (_line MATCHES "^([0-9a-f]+) (.+)$")
            list (APPEND _recorded_names "${CMAKE_MATCH_2}")
            set ("_recorded_hash_${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endif()

set (_new_record "")
set (_handled "")

foreach (_preset IN LISTS _factory)
    get_filename_component (_name "${_preset}" NAME)
    file (SHA256 "${_preset}" _ours)
    set (_there "${_staged}/${_name}")
    list (APPEND _handled "${_name}")

    if (EXISTS "${_there}" OR IS_SYMLINK "${_there}")
        set (_theirs "")

        if (NOT IS_DIRECTORY "${_there}" AND NOT IS_SYMLINK "${_there}")
            file (SHA256 "${_there}" _theirs)
        endif()

        if (_theirs STREQUAL _ours)
            string (APPEND _new_record "${_ours} ${_name}\n")
            continue()
        endif()

        if (_theirs STREQUAL "" OR NOT _theirs STREQUAL "${_recorded_hash_${_name}}")
            message (STATUS "Kept: ${_there}, which is not this factory preset (move it away to install that)")
            continue()
        endif()
    endif()

    # An earlier install's file goes first, so that the copy is made whatever the two files' dates.
    file (REMOVE "${_there}")
    file (INSTALL "${_preset}" DESTINATION "${_presets}")
    string (APPEND _new_record "${_ours} ${_name}\n")
endforeach()

# Factory presets of an earlier install that this one does not have stay, and so do their lines.
foreach (_name IN LISTS _recorded_names)
    if (NOT _name IN_LIST _handled)
        string (APPEND _new_record "${_recorded_hash_${_name}} ${_name}\n")
    endif()
endforeach()

# Written only when it changes, so that installing again leaves the folder as it is.
set (_old_record "")

if (EXISTS "${_record}")
    file (READ "${_record}" _old_record)
endif()

if (NOT _old_record STREQUAL _new_record)
    file (WRITE "${_record}" "${_new_record}")
endif()
