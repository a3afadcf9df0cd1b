# Cross-build for x86-64 Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64-posix).
# The posix thread variant, since GoogleTest needs the standard thread support.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SEARCHBENCH_MINGW_TRIPLE x86_64-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# GCC for 64-bit Windows always addresses data relative to the instruction pointer (-mcmodel=large
# is accepted and ignored there), which candidate code must not do. Clang for the same target
# honours the large model, so the candidate objects alone are compiled by Clang against the same
# MinGW-w64 headers (see cmake/windows.cmake).
set(SEARCHBENCH_CANDIDATE_CLANG_TARGET x86_64-w64-windows-gnu)
