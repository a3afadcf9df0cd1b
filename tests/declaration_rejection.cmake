# A faulty declaration stops the configuration with its own line. Run as
#   cmake -DPROJECT_SOURCE_DIR=... -DFILE=... -DEXPECTED=... -P declaration_rejection.cmake
# it reads FILE's declaration as the configuration does, in a child CMake, and passes when that
# fails with the line EXPECTED (CMake's wrapping of the message undone). With FILES (a list, ";"
# written as "|") in place of FILE, the files make one table of routines, as the routine files
# of candidates/extra/ do; OLDER names one of them to be given an old modification time first.
cmake_minimum_required(VERSION 3.25)

if(READ_ONLY)
  include(${PROJECT_SOURCE_DIR}/cmake/extra_routines.cmake)
  if(FILES)
    string(REPLACE "|" ";" files "${FILES}")
    searchbench_routine_table(${SCRATCH}/routines.h TestRoutineTable ${files})
  else()
    searchbench_read_declaration(${FILE} routine)
  endif()
  return()
endif()

if(OLDER)
  string(REPLACE "|" ";" files "${FILES}")
  execute_process(COMMAND touch ${files})
  execute_process(COMMAND touch -d "2001-01-01 00:00:00" ${OLDER})
endif()
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/declaration_rejection)
file(MAKE_DIRECTORY ${scratch})
execute_process(COMMAND ${CMAKE_COMMAND} -DREAD_ONLY=ON -DPROJECT_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                        -DFILE=${FILE} -DFILES=${FILES} -DSCRATCH=${scratch}
                        -P ${CMAKE_CURRENT_LIST_FILE}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \t\n]+" " " said "${output}")
string(FIND "${said}" "${EXPECTED}" at)
if(status EQUAL 0)
  message(FATAL_ERROR "the declaration of ${FILE}${FILES} was accepted; expected: ${EXPECTED}")
elseif(at EQUAL -1)
  message(FATAL_ERROR "the declaration of ${FILE}${FILES} was rejected with another message:\n"
                      "${output}expected: ${EXPECTED}")
endif()
message(STATUS "rejected: ${EXPECTED}")
