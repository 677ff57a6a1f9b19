# What each plug-in format's module exports: its entry points and nothing else. libstdc++'s headers
# give the C++ library's template instantiations default visibility, so that -fvisibility=hidden
# alone still exports them, and a host that loads several modules could bind one module's calls
# to another's copies. On Windows the entry points are the module's only dllexports already.
set (GLAZEWHEEL_MODULE_EXPORTS_VST3 GetPluginFactory ModuleEntry ModuleExit)
set (GLAZEWHEEL_MODULE_EXPORTS_LV2 lv2_descriptor lv2ui_descriptor)

# Links the ELF module TARGET of a plug-in FORMAT (VST3, LV2) with a linker version script that
# exports that format's entry points only.
function (glazewheel_export_entry_points_only target format)
    set (symbols ${GLAZEWHEEL_MODULE_EXPORTS_${format}})

    if (NOT symbols)
        message (FATAL_ERROR "No entry points listed for the format '${format}' in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()

    if (WIN32 OR APPLE)
        return()
    endif()

    list (JOIN symbols ";\n        " symbols)
    set (script "${CMAKE_CURRENT_BINARY_DIR}/${target}.version")
    # Written only when its content changes, so that configuring again does not relink the module.
    file (CONFIGURE OUTPUT "${script}"
          CONTENT "/* The entry points of a ${format} module; everything else stays inside it. */\n{\n    global:\n        @symbols@;\n    local:\n        *;\n};\n"
          @ONLY)
    target_link_options (${target} PRIVATE "LINKER:--version-script=${script}")
    set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()
