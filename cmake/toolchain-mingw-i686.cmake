# Cross-build for 32-bit x86 Windows with Debian's MinGW-w64 (package g++-mingw-w64-i686-posix).
# The posix thread variant, since GoogleTest needs the standard thread support.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SEARCHBENCH_MINGW_TRIPLE i686-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
