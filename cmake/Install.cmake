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

# The user's folders are those of the home folder at install time, not at configure time
# (UserInstall.cmake).
set (_glazewheel_lv2_bundle "")

if (TARGET Glazewheel_LV2)
    set (_glazewheel_lv2_bundle "$<TARGET_FILE_DIR:Glazewheel_LV2>")
endif()

install (CODE "set (GLAZEWHEEL_USER_VST3_BUNDLE \"${_glazewheel_vst3_bundle}\")
    set (GLAZEWHEEL_USER_LV2_BUNDLE \"${_glazewheel_lv2_bundle}\")
    set (GLAZEWHEEL_USER_FACTORY_PRESETS \"${GLAZEWHEEL_FACTORY_PRESETS_DIR}\")
    include (\"${CMAKE_CURRENT_LIST_DIR}/UserInstall.cmake\")")
