# Cross-builds the Windows program with Debian's mingw-w64, in its -posix
# variant: the win32-threads compilers lack the std::thread and std::mutex
# that GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DIZIVAV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DIZIVAV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DIZIVAV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${DIZIVAV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DIZIVAV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests run under Wine: the project's CMakeLists.txt sets it up.

# Linked statically: the programs need only the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
