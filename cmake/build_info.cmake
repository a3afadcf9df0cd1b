# Writes the header that names the version and the commit the program is built from; run at every
# build, it rewrites the header only when its text changes, so nothing is rebuilt needlessly.
# Inputs: SOURCE_DIR, OUTPUT, VERSION, COMPILER, CANDIDATE_FLAGS (space-separated), BUILD_TYPE.
execute_process(COMMAND git -C ${SOURCE_DIR} describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 OR commit STREQUAL "")
  set(commit "unknown")
endif()
# Debian's MinGW compilers call themselves "12-posix", which CMake reads as 12.0.0; the version
# they are built from is that of their Debian package. The compiler is the one CMake found for the
# build (a toolchain file does not put it in the cache).
get_filename_component(build_dir ${OUTPUT} DIRECTORY)
get_filename_component(build_dir ${build_dir} DIRECTORY)
file(GLOB compiler_files ${build_dir}/CMakeFiles/*/CMakeCXXCompiler.cmake)
if(COMPILER MATCHES "^GNU [0-9]+\\.0\\.0$" AND compiler_files)
  list(GET compiler_files 0 compiler_file)
  file(STRINGS ${compiler_file} compiler_line REGEX "^set\\(CMAKE_CXX_COMPILER \"")
  string(REGEX REPLACE "^set\\(CMAKE_CXX_COMPILER \"([^\"]*)\".*" "\\1" compiler_path
         "${compiler_line}")
  execute_process(COMMAND ${compiler_path} -dumpversion OUTPUT_VARIABLE own_version
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${compiler_path}" compiler_file)
  execute_process(COMMAND dpkg-query --search ${compiler_file} OUTPUT_VARIABLE owner
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE owner_status ERROR_QUIET)
  if(owner_status EQUAL 0 AND owner MATCHES "^([^:, ]+)")
    set(package ${CMAKE_MATCH_1})
    execute_process(COMMAND dpkg-query --show --showformat=\${Version} ${package}
                    OUTPUT_VARIABLE package_version OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    if(package_version MATCHES "^([0-9]+:)?([0-9][0-9.]*)")
      set(COMPILER "GNU ${CMAKE_MATCH_2} (${own_version}, Debian package ${package} ${package_version})")
    endif()
  endif()
endif()
set(text "// Written by the build (cmake/build_info.cmake).
#pragma once
inline constexpr char SearchbenchVersion[] = \"${VERSION}\";
inline constexpr char SearchbenchCommit[] = \"${commit}\";
inline constexpr char SearchbenchCompiler[] = \"${COMPILER}\";
inline constexpr char SearchbenchCandidateFlags[] = \"${CANDIDATE_FLAGS}\";
inline constexpr char SearchbenchBuildType[] = \"${BUILD_TYPE}\";
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
