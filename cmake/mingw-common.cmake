# The part both MinGW-w64 toolchain files share; SEARCHBENCH_MINGW_TRIPLE names the target.
set(CMAKE_CXX_COMPILER ${SEARCHBENCH_MINGW_TRIPLE}-g++-posix)
set(CMAKE_C_COMPILER ${SEARCHBENCH_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_RC_COMPILER ${SEARCHBENCH_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${SEARCHBENCH_MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump for the target")

set(CMAKE_FIND_ROOT_PATH /usr/${SEARCHBENCH_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime linked in whole, so that the executables run under Wine with no DLL to find.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
