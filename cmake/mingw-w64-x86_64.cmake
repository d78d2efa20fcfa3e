# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix:
# the posix thread model, which std::thread and Qt need). Used for Qt itself and for
# the program; Qt for Windows is found through CMAKE_PREFIX_PATH (see build.sh windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KUNDEN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KUNDEN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KUNDEN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KUNDEN_MINGW}-windres)

# Libraries and headers come from the mingw sysroot and from the Qt given on the
# command line, never from this machine's own /usr; programs (moc, rcc, uic) the other way round.
set(CMAKE_FIND_ROOT_PATH /usr/${KUNDEN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
