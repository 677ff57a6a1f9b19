# What `cmake --install` puts where: the VST3 bundle, the LV2 bundle (Linux) and the factory
# presets, under CMAKE_INSTALL_PREFIX (and DESTDIR, as packagers stage an install) where Linux
# hosts look for plug-ins of the whole system, or with GLAZEWHEEL_USER_INSTALL into the home folder
# of whoever installs, where hosts look for a user's own.
include (GNUInstallDirs)

option (GLAZEWHEEL_USER_INSTALL
        "cmake --install puts the plug-ins into ~/.vst3 and ~/.lv2 and the factory presets into ~/.vst3/presets/Quillfen/Glazewheel, not under CMAKE_INSTALL_PREFIX"
        OFF)
# Hosts look in PREFIX/lib/vst3 and PREFIX/lib/lv2, not in a multiarch library folder.
set (GLAZEWHEEL_INSTALL_VST3DIR "lib/vst3" CACHE STRING "Where cmake --install puts Glazewheel.vst3, under the prefix")
set (GLAZEWHEEL_INSTALL_LV2DIR "lib/lv2" CACHE STRING "Where cmake --install puts Glazewheel.lv2, under the prefix")
set (GLAZEWHEEL_INSTALL_PRESETSDIR "${CMAKE_INSTALL_DATADIR}/vst3/presets/Quillfen/Glazewheel" CACHE STRING
     "Where cmake --install puts the factory presets, under the prefix")

set (_glazewheel_vst3_bundle "$<TARGET_FILE_DIR:Glazewheel_VST3>/../..")

if (NOT GLAZEWHEEL_USER_INSTALL)
    install (DIRECTORY "${_glazewheel_vst3_bundle}/" DESTINATION "${GLAZEWHEEL_INSTALL_VST3DIR}/Glazewheel.vst3"
             USE_SOURCE_PERMISSIONS)

    if (TARGET Glazewheel_LV2)
        install (DIRECTORY "$<TARGET_FILE_DIR:Glazewheel_LV2>/" DESTINATION "${GLAZEWHEEL_INSTALL_LV2DIR}/Glazewheel.lv2"
                 USE_SOURCE_PERMISSIONS)
    endif()

    if (GLAZEWHEEL_FACTORY_PRESETS_DIR)
        install (DIRECTORY "${GLAZEWHEEL_FACTORY_PRESETS_DIR}/" DESTINATION "${GLAZEWHEEL_INSTALL_PRESETSDIR}")
    endif()

    return()
endif()

# The user's folders are those of the home folder at install time, not at configure time. The
# bundles are the plug-in's own and replace an earlier copy file by file; the presets folder is
# where hosts save the user's own presets too, so a factory preset whose name a file of different
# content holds there already is left out, and the install says so.
install (CODE "set (_glazewheel_home \"\$ENV{HOME}\")
    if (NOT IS_DIRECTORY \"\${_glazewheel_home}\")
        message (FATAL_ERROR \"No home folder to install into: HOME is '\${_glazewheel_home}'\")
    endif()
    file (INSTALL \"${_glazewheel_vst3_bundle}/\" DESTINATION \"\${_glazewheel_home}/.vst3/Glazewheel.vst3\" USE_SOURCE_PERMISSIONS)")

if (TARGET Glazewheel_LV2)
    install (CODE "file (INSTALL \"$<TARGET_FILE_DIR:Glazewheel_LV2>/\" DESTINATION \"\${_glazewheel_home}/.lv2/Glazewheel.lv2\" USE_SOURCE_PERMISSIONS)")
endif()

if (GLAZEWHEEL_FACTORY_PRESETS_DIR)
    install (CODE "set (_glazewheel_presets \"\${_glazewheel_home}/.vst3/presets/Quillfen/Glazewheel\")
    file (GLOB _glazewheel_factory LIST_DIRECTORIES false \"${GLAZEWHEEL_FACTORY_PRESETS_DIR}/*.vstpreset\")
    if (NOT _glazewheel_factory)
        message (FATAL_ERROR \"No factory presets in ${GLAZEWHEEL_FACTORY_PRESETS_DIR}: build the target glazewheel_factory_presets\")
    endif()
    foreach (_glazewheel_preset IN LISTS _glazewheel_factory)
        get_filename_component (_glazewheel_name \"\${_glazewheel_preset}\" NAME)
        set (_glazewheel_there \"\$ENV{DESTDIR}\${_glazewheel_presets}/\${_glazewheel_name}\")
        if (EXISTS \"\${_glazewheel_there}\" OR IS_SYMLINK \"\${_glazewheel_there}\")
            file (SHA256 \"\${_glazewheel_preset}\" _glazewheel_ours)
            set (_glazewheel_theirs \"\")
            if (NOT IS_DIRECTORY \"\${_glazewheel_there}\" AND NOT IS_SYMLINK \"\${_glazewheel_there}\")
                file (SHA256 \"\${_glazewheel_there}\" _glazewheel_theirs)
            endif()
            if (NOT _glazewheel_theirs STREQUAL _glazewheel_ours)
                message (STATUS \"Kept: \${_glazewheel_there}, which is not this factory preset (move it away to install that)\")
                continue()
            endif()
        endif()
        file (INSTALL \"\${_glazewheel_preset}\" DESTINATION \"\${_glazewheel_presets}\")
    endforeach()")
endif()
