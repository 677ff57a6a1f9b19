# Cross-builds the Linux modules for 64-bit ARM on Debian, with its cross compiler (package
# g++-aarch64-linux-gnu) and its arm64 libraries through multiarch (`dpkg --add-architecture arm64`,
# then the -dev packages as NAME:arm64). The programs that the build runs on its own output, the
# LV2 bundle's data steps, are built for ARM as well and run under qemu-user (qemu-user-static).
set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)

set (GLAZEWHEEL_CROSS_TRIPLE aarch64-linux-gnu)
set (CMAKE_C_COMPILER ${GLAZEWHEEL_CROSS_TRIPLE}-gcc)
set (CMAKE_CXX_COMPILER ${GLAZEWHEEL_CROSS_TRIPLE}-g++)
set (CMAKE_LIBRARY_ARCHITECTURE ${GLAZEWHEEL_CROSS_TRIPLE})
set (PKG_CONFIG_EXECUTABLE ${GLAZEWHEEL_CROSS_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for the arm64 libraries")

# Programs are the build machine's; libraries and headers the target's, which multiarch puts under
# /usr beside the build machine's own, in folders of their architecture.
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# JUCE's CMake package is platform-neutral and lives on the build machine (Debian puts it under the
# machine's multiarch folder).
list (APPEND CMAKE_PREFIX_PATH "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake")

# The target's programs run under qemu-user, which takes the arm64 loader and libraries from /
# (Debian 12's qemu-user-static 7.2; Debian 11's 5.2 hangs in JUCE's LV2 helper).
set (CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
