# Windows builds (cross-built with MinGW-w64 and run under Wine): Wine as the way to run what was
# built, and Clang for the candidate objects where GCC cannot address data absolutely.

# Tests (and the test discovery at build time) run under Wine, quietly, in a Wine prefix of this
# build's own unless another is named (one prefix serves both targets).
set(SEARCHBENCH_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix
    CACHE PATH "Wine prefix in which the tests run; made on first use")
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run.sh
                                    ${SEARCHBENCH_WINEPREFIX})
endif()

# Compiles the named sources of `target` with Clang for SEARCHBENCH_CANDIDATE_CLANG_TARGET, the
# others with the project's compiler: C++ sources with clang++, C sources with clang. Clang gets
# the headers of the MinGW-w64 GCC in use (CMake found those as its implicit include
# directories); GCC's own intrinsic headers are left to Clang's own.
function(searchbench_clang_options language out)
  set(options --target=${SEARCHBENCH_CANDIDATE_CLANG_TARGET} -nostdlibinc)
  if(language STREQUAL "CXX")
    list(APPEND options -nostdinc++)
  endif()
  foreach(dir IN LISTS CMAKE_${language}_IMPLICIT_INCLUDE_DIRECTORIES)
    if(NOT dir MATCHES "/lib/gcc/[^/]+/[^/]+/include(-fixed)?$")
      list(APPEND options -isystem ${dir})
    endif()
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

function(searchbench_compile_with_clang target)
  find_program(SEARCHBENCH_CLANG_FOR_CANDIDATES NAMES clang++ REQUIRED)
  find_program(SEARCHBENCH_CLANG_C_FOR_CANDIDATES NAMES clang REQUIRED)
  string(REPLACE ";" "," sources "${ARGN}")
  searchbench_clang_options(CXX cxx_options)
  searchbench_clang_options(C c_options)
  set_target_properties(${target} PROPERTIES
    CXX_COMPILER_LAUNCHER
    "${PROJECT_SOURCE_DIR}/tools/compile-with-clang.sh;${SEARCHBENCH_CLANG_FOR_CANDIDATES};${sources};${cxx_options};--"
    C_COMPILER_LAUNCHER
    "${PROJECT_SOURCE_DIR}/tools/compile-with-clang.sh;${SEARCHBENCH_CLANG_C_FOR_CANDIDATES};${sources};${c_options};--")
endfunction()
