# A faulty declaration stops the configuration with its own line. Run as
#   cmake -DPROJECT_SOURCE_DIR=... -DFILE=... -DEXPECTED=... -P declaration_rejection.cmake
# it reads FILE's declaration as the configuration does, in a child CMake, and passes when that
# fails with the line EXPECTED (CMake's wrapping of the message undone).
cmake_minimum_required(VERSION 3.25)

if(READ_ONLY)
  include(${PROJECT_SOURCE_DIR}/cmake/extra_routines.cmake)
  searchbench_read_declaration(${FILE} routine)
  return()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DREAD_ONLY=ON -DPROJECT_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                        -DFILE=${FILE} -P ${CMAKE_CURRENT_LIST_FILE}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \t\n]+" " " said "${output}")
string(FIND "${said}" "${EXPECTED}" at)
if(status EQUAL 0)
  message(FATAL_ERROR "the declaration of ${FILE} was accepted; expected: ${EXPECTED}")
elseif(at EQUAL -1)
  message(FATAL_ERROR "the declaration of ${FILE} was rejected with another message:\n${output}"
                      "expected: ${EXPECTED}")
endif()
message(STATUS "rejected: ${EXPECTED}")
