# Debian's MinGW-w64 (posix threads) building for 64-bit Windows. Qt's qt.toolchain.cmake loads
# this one (QT_CHAINLOAD_TOOLCHAIN_FILE); the sound libraries are built with it directly.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAMAKAZU_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAMAKAZU_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMAKAZU_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMAKAZU_MINGW}-windres)
set(CMAKE_AR ${TAMAKAZU_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TAMAKAZU_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")
# Headers and libraries from the MinGW tree and from the prefixes given (Qt, the sound libraries);
# programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TAMAKAZU_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
