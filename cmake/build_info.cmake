# Writes the header that names the version and the commit the program is built from; run at every
# build, it rewrites the header only when its text changes, so nothing is rebuilt needlessly.
# Inputs: SOURCE_DIR, OUTPUT, VERSION, COMPILER, CANDIDATE_FLAGS (space-separated), BUILD_TYPE.
execute_process(COMMAND git -C ${SOURCE_DIR} describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 OR commit STREQUAL "")
  set(commit "unknown")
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
