# Read by CTest after the entries GoogleTest discovered in one test program (TEST_INCLUDE_FILES;
# see searchbench_label_routine_entries in cmake/extra_routines.cmake): an entry whose name ends
# in /LABEL, LABEL one of this build's routines, runs that routine alone and gets the label
# routine:LABEL, which `ctest -L '^routine:LABEL$'` selects (a name given to -R also matches the
# routines whose label it begins).
foreach(searchbench_entry IN LISTS ${searchbench_labelled_program}_TESTS)
  if(searchbench_entry MATCHES "/([A-Za-z_][A-Za-z0-9_]*)$")
    list(FIND searchbench_routine_labels "${CMAKE_MATCH_1}" searchbench_at)
    if(NOT searchbench_at EQUAL -1)
      set_tests_properties("${searchbench_entry}" PROPERTIES LABELS "routine:${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
