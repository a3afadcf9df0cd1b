# Build for 32-bit x86 Linux with Debian's multilib compilers (packages gcc-multilib and
# g++-multilib): the programs run on this machine, yet nothing of its 64-bit libraries fits them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_ASM_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
# Libraries and packages only where they are built for i386.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
