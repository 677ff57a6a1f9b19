# Cross-builds the Windows module on Debian with MinGW-w64 (package g++-mingw-w64-x86-64), using the
# posix thread model compiler so that std::thread and friends are there. Everything is linked
# statically, so the module and the test programs need nothing but Windows' own DLLs.
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (GLAZEWHEEL_MINGW_TRIPLE x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${GLAZEWHEEL_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${GLAZEWHEEL_MINGW_TRIPLE}-g++-posix)
set (CMAKE_RC_COMPILER ${GLAZEWHEEL_MINGW_TRIPLE}-windres)

set (CMAKE_FIND_ROOT_PATH /usr/${GLAZEWHEEL_MINGW_TRIPLE})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake package is platform-neutral and lives on the build machine (Debian puts it under the
# machine's multiarch directory); its juceaide runs there too.
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
list (APPEND CMAKE_PREFIX_PATH "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake")

set (CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine, in a private prefix of the build tree.
set (CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh")

# -static links only archives, so find those (CMake's FindZLIB would take the DLL's import library).
set (ZLIB_USE_STATIC_LIBS ON)
