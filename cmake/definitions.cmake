# The tables kept once, in definition files that C++ includes as X-macro lines and this file
# reads: candidates/processor_features.def, candidates/builtin_routines.def and
# candidates/slot_size.def. Each entry is MACRO(field, field, ...) on one line, the fields
# separated by ", ", a string field in double quotes.

# Reads the lines of FILE that start with MACRO( into <out>_COUNT entries <out>_0, <out>_1, ...,
# each the list of that line's FIELDS fields as written (quotes kept: an empty field is "").
function(searchbench_read_definitions file macro fields out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
  file(STRINGS ${file} lines REGEX "^${macro}\\(")
  set(count 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^${macro}\\(([^;]*)\\)$")
      message(FATAL_ERROR "${shown}: \"${line}\": an entry is ${macro}(...) on one line")
    endif()
    string(REPLACE ", " ";" values "${CMAKE_MATCH_1}")
    list(LENGTH values given)
    if(NOT given EQUAL fields)
      message(FATAL_ERROR "${shown}: \"${line}\": ${given} fields, not ${fields} (separated by "
                          "\", \", none holding a comma)")
    endif()
    set(${out}_${count} "${values}" PARENT_SCOPE)
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${shown}: no ${macro}(...) line")
  endif()
  set(${out}_COUNT ${count} PARENT_SCOPE)
endfunction()

# Field INDEX of ENTRY, without its quotes.
function(searchbench_definition_field entry index out)
  list(GET entry ${index} value)
  string(REGEX REPLACE "^\"(.*)\"$" "\\1" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The processor features: SEARCHBENCH_FEATURE_NAMES, as needs= names them, and for each NAME
# SEARCHBENCH_FEATURE_BIT_<NAME> (the CpuFeature enumerator) and SEARCHBENCH_FEATURE_OPTION_<NAME>
# (the compiler option).
function(searchbench_read_features)
  searchbench_read_definitions(${PROJECT_SOURCE_DIR}/candidates/processor_features.def FEATURE 9
                               feature)
  set(names)
  math(EXPR last "${feature_COUNT} - 1")
  foreach(i RANGE ${last})
    searchbench_definition_field("${feature_${i}}" 0 name)
    if(name IN_LIST names)
      message(FATAL_ERROR "candidates/processor_features.def: feature \"${name}\" defined twice")
    endif()
    list(APPEND names ${name})
    searchbench_definition_field("${feature_${i}}" 1 bit)
    searchbench_definition_field("${feature_${i}}" 7 option)
    set(SEARCHBENCH_FEATURE_BIT_${name} ${bit} PARENT_SCOPE)
    set(SEARCHBENCH_FEATURE_OPTION_${name} ${option} PARENT_SCOPE)
  endforeach()
  set(SEARCHBENCH_FEATURE_NAMES ${names} PARENT_SCOPE)
endfunction()
searchbench_read_features()

# The nine, in report order: SEARCHBENCH_BUILTIN_LABELS, SEARCHBENCH_BUILTIN_SOURCES (their files
# in candidates/), SEARCHBENCH_BUILTIN_DIGEST_LABELS (each label with the routines its digest
# covers too, as tools/candidate-digests.sh takes them: InstrVdx+ReferenceFind+FastTextLength)
# and SEARCHBENCH_BUILTIN_OVERHEAD (the overhead row's label).
function(searchbench_read_builtin_routines)
  searchbench_read_definitions(${PROJECT_SOURCE_DIR}/candidates/builtin_routines.def
                               BUILTIN_ROUTINE 4 builtin)
  set(labels)
  set(sources)
  set(digest_labels)
  set(overheads 0)
  math(EXPR last "${builtin_COUNT} - 1")
  foreach(i RANGE ${last})
    set(entry "${builtin_${i}}")
    searchbench_definition_field("${entry}" 0 label)
    searchbench_definition_field("${entry}" 1 source)
    searchbench_definition_field("${entry}" 2 role)
    searchbench_definition_field("${entry}" 3 calls)
    if(label IN_LIST labels)
      message(FATAL_ERROR "candidates/builtin_routines.def: label ${label} defined twice")
    elseif(NOT role MATCHES "^(overhead|search)$")
      message(FATAL_ERROR "candidates/builtin_routines.def: ${label}: role ${role}: the role is "
                          "overhead or search")
    elseif(NOT EXISTS ${PROJECT_SOURCE_DIR}/candidates/${source})
      message(FATAL_ERROR "candidates/builtin_routines.def: ${label}: no file candidates/${source}")
    endif()
    if(role STREQUAL "overhead")
      math(EXPR overheads "${overheads} + 1")
      set(SEARCHBENCH_BUILTIN_OVERHEAD ${label} PARENT_SCOPE)
    endif()
    list(APPEND labels ${label})
    list(APPEND sources ${source})
    if(calls STREQUAL "")
      list(APPEND digest_labels ${label})
    else()
      list(APPEND digest_labels ${label}+${calls})
    endif()
  endforeach()
  if(NOT overheads EQUAL 1)
    message(FATAL_ERROR "candidates/builtin_routines.def: ${overheads} routines of role overhead; "
                        "one row is the overhead every figure is net of")
  endif()
  set(SEARCHBENCH_BUILTIN_LABELS ${labels} PARENT_SCOPE)
  set(SEARCHBENCH_BUILTIN_SOURCES ${sources} PARENT_SCOPE)
  set(SEARCHBENCH_BUILTIN_DIGEST_LABELS ${digest_labels} PARENT_SCOPE)
endfunction()
searchbench_read_builtin_routines()

# The code slot's size in bytes, SEARCHBENCH_SLOT_SIZE, for the placement check.
searchbench_read_definitions(${PROJECT_SOURCE_DIR}/candidates/slot_size.def SLOT_SIZE 1
                             searchbench_slot)
if(NOT searchbench_slot_COUNT EQUAL 1 OR NOT searchbench_slot_0 MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "candidates/slot_size.def: one line SLOT_SIZE(BYTES)")
endif()
set(SEARCHBENCH_SLOT_SIZE ${searchbench_slot_0})
