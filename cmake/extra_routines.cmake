# Routines of one's own beside the nine: every .cpp, .c and .S file in candidates/extra/ (and in
# candidates/examples/ with SEARCHBENCH_EXAMPLES) holds one routine and one declaration line:
#
#   searchbench-routine: label=NAME answer=position|address main-past=LIMIT pattern-past=LIMIT
#                        patterns=SHORTEST-LONGEST|all needs=none|FEATURE[,FEATURE...]
#                        [properties=PROPERTY[,PROPERTY...]]
#
# in a comment (the words may go on over the comment lines right after it). NAME is the report
# label (at most 8 characters) and the entry symbol. LIMIT is how far the routine may read past
# that text's terminator: 0 to 31 bytes, or "before" (not even the terminator) or "none" (no byte
# of that text). FEATURE is one of ssse3 sse4.1 sse4.2 avx avx2 bmi bmi2 avx512f avx512bw
# avx512vl avx512vbmi; the file is compiled for those, and the routine is never executed on a
# processor that lacks one. PROPERTY names what the step test (tools/step_counts.cpp) is to find
# when it runs the routine, such as vector-scan:32; a routine that names none is not held to any.
#
# A missing or faulty declaration stops the configuration with a line naming the file, the
# routine and the rule.

set(SEARCHBENCH_EXTRA_DIR ${PROJECT_SOURCE_DIR}/candidates/extra)
# The programs that carry the candidates' code, one path a line, as the last generation wrote them
# (searchbench_list_candidate_programs).
set(SEARCHBENCH_CANDIDATE_PROGRAMS ${PROJECT_BINARY_DIR}/candidate_programs.txt)
set(SEARCHBENCH_EXAMPLES_DIR ${PROJECT_SOURCE_DIR}/candidates/examples)

# The processor features, the nine and the slot's size, from their definition files.
include(${CMAKE_CURRENT_LIST_DIR}/definitions.cmake)

set(SEARCHBENCH_DECLARATION_KEYS label answer main-past pattern-past patterns needs properties)
set(SEARCHBENCH_REQUIRED_KEYS label answer main-past pattern-past patterns needs)
set(SEARCHBENCH_LABEL_WIDTH 8)
# What the step test (tools/step_counts.cpp) can hold a routine to, per block of a quiet text:
# one read of the width, two byte compares, two mask collections (a 64-byte scan is declared, but
# Valgrind does not run AVX-512 code, so the step test names it as not run).
set(SEARCHBENCH_KNOWN_PROPERTIES vector-scan:16 vector-scan:32 vector-scan:64)

# The routine files of DIRECTORY, in file-name order: C++ (.cpp), C (.c) and GNU assembler (.S).
# Any other file there, but the folder's README, is named in a warning as ignored.
set(SEARCHBENCH_ROUTINE_SUFFIXES .cpp .c .S)
function(searchbench_routine_files directory out)
  if(CMAKE_SCRIPT_MODE_FILE)  # a test reading a folder, not a configuration
    file(GLOB files ${directory}/*)
  else()
    file(GLOB files CONFIGURE_DEPENDS ${directory}/*)
  endif()
  list(SORT files)
  set(routines)
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    string(REGEX MATCH "\\.[^.]*$" suffix "${name}")
    if(IS_DIRECTORY ${file} OR name STREQUAL "README.md" OR name MATCHES "^\\.")
      continue()
    elseif(suffix IN_LIST SEARCHBENCH_ROUTINE_SUFFIXES)
      list(APPEND routines ${file})
    else()
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
      message(WARNING "${shown}: ignored: a routine file is C++ (.cpp), C (.c) or GNU assembler "
                      "(.S)")
    endif()
  endforeach()
  set(${out} ${routines} PARENT_SCOPE)
endfunction()

# The routine files to build, in file-name order: candidates/extra/, then the examples when on.
function(searchbench_find_extra_routines out)
  searchbench_routine_files(${SEARCHBENCH_EXTRA_DIR} files)
  if(SEARCHBENCH_EXAMPLES)
    searchbench_routine_files(${SEARCHBENCH_EXAMPLES_DIR} examples)
    list(APPEND files ${examples})
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# A read limit as the C++ table writes it.
function(searchbench_read_limit file label key value out)
  if(value MATCHES "^([0-9]|[12][0-9]|3[01])$")
    set(${out} ${value} PARENT_SCOPE)
  elseif(value STREQUAL "before")
    set(${out} BeforeTerminator PARENT_SCOPE)
  elseif(value STREQUAL "none")
    set(${out} NoByteOfText PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${file}: routine ${label}: ${key}=${value}: a read limit is 0 to 31 bytes "
                        "past the terminator (the margin every text has), \"before\" or \"none\"")
  endif()
endfunction()

# Reads the declaration of FILE into variables <prefix>_LABEL, _ANSWER, _MAIN, _PATTERN,
# _SHORTEST, _LONGEST, _NEEDS (C++ expression), _FLAGS (compiler options), _PROPERTIES.
function(searchbench_read_declaration file prefix)
  get_filename_component(file ${file} ABSOLUTE)
  file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
  # An edited declaration takes effect at the next build.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  # The declaration runs from its marker to the end of that comment line, and on over the comment
  # lines right after it that hold only KEY=VALUE words (where a formatter wrapped it).
  file(STRINGS ${file} lines)
  set(count 0)
  set(text "")
  set(continues FALSE)
  set(continuation "^[ \t]*(//|/?\\*)[ \t]*([a-z-]+=[^ \t]+([ \t]+[a-z-]+=[^ \t]+)*)[ \t]*(\\*/)?[ \t]*$")
  foreach(line IN LISTS lines)
    if(line MATCHES "searchbench-routine:(.*)$")
      math(EXPR count "${count} + 1")
      set(text "${CMAKE_MATCH_1}")
      set(continues TRUE)
    elseif(continues AND line MATCHES "${continuation}")
      string(APPEND text " ${CMAKE_MATCH_2}")
    else()
      set(continues FALSE)
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${shown}: no declaration line; every routine file has one, for example "
                        "\"// searchbench-routine: label=MyScan answer=position main-past=0 "
                        "pattern-past=0 patterns=1-255 needs=none\"")
  elseif(count GREATER 1)
    message(FATAL_ERROR "${shown}: ${count} declaration lines; a file holds one routine")
  endif()
  string(REGEX MATCHALL "[^ \t*/]+" tokens "${text}")
  set(declared)
  foreach(token IN LISTS tokens)
    if(NOT token MATCHES "^([a-z-]+)=(.+)$")
      message(FATAL_ERROR "${shown}: \"${token}\" in the declaration is not KEY=VALUE")
    endif()
    set(key ${CMAKE_MATCH_1})
    set(value ${CMAKE_MATCH_2})
    if(NOT key IN_LIST SEARCHBENCH_DECLARATION_KEYS)
      string(REPLACE ";" " " known "${SEARCHBENCH_DECLARATION_KEYS}")
      message(FATAL_ERROR "${shown}: unknown key \"${key}\" in the declaration (keys: ${known})")
    endif()
    if(key IN_LIST declared)
      message(FATAL_ERROR "${shown}: \"${key}\" declared twice")
    endif()
    list(APPEND declared ${key})
    set(value_${key} ${value})
  endforeach()
  set(label "${value_label}")
  foreach(key IN LISTS SEARCHBENCH_REQUIRED_KEYS)
    if(NOT key IN_LIST declared)
      message(FATAL_ERROR "${shown}: routine ${label}: the declaration lacks ${key}=")
    endif()
  endforeach()

  string(LENGTH "${label}" width)
  if(NOT label MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${shown}: label \"${label}\": the label is also the entry symbol, so it "
                        "is letters, digits and _ and does not start with a digit")
  elseif(width GREATER SEARCHBENCH_LABEL_WIDTH)
    message(FATAL_ERROR "${shown}: routine ${label}: the label is ${width} characters, longer "
                        "than the report's ${SEARCHBENCH_LABEL_WIDTH}-character first column")
  endif()

  # The label is also the entry symbol: a routine opened under another name would fail only at
  # link time, with an undefined reference. Files that open theirs through a macro of their own
  # are left to the link.
  set(opening_form "(EXTRA_ROUTINE|ROUTINE_BEGIN)[ \t]*\\([ \t]*[A-Za-z_0-9]+[ \t]*\\)")
  file(STRINGS ${file} openings REGEX "${opening_form}")
  set(opened)
  foreach(opening IN LISTS openings)
    string(REGEX MATCHALL "${opening_form}" uses "${opening}")
    foreach(use IN LISTS uses)
      string(REGEX REPLACE "[ \t]" "" use "${use}")
      list(APPEND opened ${use})
    endforeach()
  endforeach()
  if(opened AND NOT "EXTRA_ROUTINE(${label})" IN_LIST opened
     AND NOT "ROUTINE_BEGIN(${label})" IN_LIST opened)
    list(GET opened 0 first)
    message(FATAL_ERROR "${shown}: routine ${label}: the file opens its routine with ${first}, not "
                        "with the label; the label is also the entry symbol, so the two are one "
                        "name")
  endif()

  if(value_answer STREQUAL "position")
    set(answer AnswerForm::Position)
  elseif(value_answer STREQUAL "address")
    set(answer AnswerForm::Address)
  else()
    message(FATAL_ERROR "${shown}: routine ${label}: answer=${value_answer}: the answer form is "
                        "\"position\" (1-based) or \"address\" (of the match's first byte)")
  endif()

  searchbench_read_limit(${shown} ${label} main-past ${value_main-past} main)
  searchbench_read_limit(${shown} ${label} pattern-past ${value_pattern-past} pattern)

  if(value_patterns STREQUAL "all")
    set(value_patterns 1-4294967295)
  endif()
  if(NOT value_patterns MATCHES "^([0-9]+)-([0-9]+)$" OR CMAKE_MATCH_1 LESS 1
     OR CMAKE_MATCH_2 LESS CMAKE_MATCH_1 OR CMAKE_MATCH_2 GREATER 4294967295)
    message(FATAL_ERROR "${shown}: routine ${label}: patterns=${value_patterns}: the pattern "
                        "lengths are SHORTEST-LONGEST, with 1 <= SHORTEST <= LONGEST, or all")
  endif()
  set(shortest ${CMAKE_MATCH_1})
  set(longest ${CMAKE_MATCH_2})

  set(needs)
  set(flags)
  if(NOT value_needs STREQUAL "none")
    string(REPLACE "," ";" wanted "${value_needs}")
    foreach(feature IN LISTS wanted)
      if(NOT feature IN_LIST SEARCHBENCH_FEATURE_NAMES)
        string(REPLACE ";" " " names "${SEARCHBENCH_FEATURE_NAMES}")
        message(FATAL_ERROR "${shown}: routine ${label}: needs=${value_needs}: unknown processor "
                            "feature \"${feature}\" (known: ${names}, or none)")
      endif()
      list(APPEND needs ${SEARCHBENCH_FEATURE_BIT_${feature}})
      list(APPEND flags ${SEARCHBENCH_FEATURE_OPTION_${feature}})
    endforeach()
  endif()
  if(needs)
    string(REPLACE ";" " | " needs "${needs}")
  else()
    set(needs 0)
  endif()
  if(value_properties MATCHES "^,|,,|,$")
    message(FATAL_ERROR "${shown}: routine ${label}: properties=${value_properties}: the "
                        "properties are a comma list with no empty entry")
  endif()
  string(REPLACE "," ";" properties "${value_properties}")
  foreach(property IN LISTS properties)
    if(NOT property IN_LIST SEARCHBENCH_KNOWN_PROPERTIES)
      list(JOIN SEARCHBENCH_KNOWN_PROPERTIES ", " known)
      message(FATAL_ERROR "${shown}: routine ${label}: properties=${value_properties}: unknown "
                          "property \"${property}\" (known: ${known})")
    endif()
  endforeach()

  set(${prefix}_FILE ${shown} PARENT_SCOPE)
  set(${prefix}_LABEL ${label} PARENT_SCOPE)
  set(${prefix}_ANSWER ${answer} PARENT_SCOPE)
  set(${prefix}_MAIN ${main} PARENT_SCOPE)
  set(${prefix}_PATTERN ${pattern} PARENT_SCOPE)
  set(${prefix}_SHORTEST ${shortest} PARENT_SCOPE)
  set(${prefix}_LONGEST ${longest} PARENT_SCOPE)
  set(${prefix}_NEEDS "${needs}" PARENT_SCOPE)
  set(${prefix}_FLAGS "${flags}" PARENT_SCOPE)
  set(${prefix}_NEEDS_NAMES "${value_needs}" PARENT_SCOPE)
  set(${prefix}_PROPERTIES "${properties}" PARENT_SCOPE)
endfunction()

# Writes HEADER with a table TABLE of the routines in FILES, reads their declarations and gives
# each file the options for the features it needs. Labels must differ. The header is rewritten
# only when it changes. Sets <TABLE>_LABELS to the labels, <TABLE>_CXX_SOURCES to the names of
# the compiled (C++ and C) files and <TABLE>_DIGEST_LABELS to the labels as the digest tool takes
# them, a compiled routine's with its language (MyScan:C++).
function(searchbench_routine_table header table)
  set(declarations "")
  set(rows "")
  set(labels)
  set(cxx_sources)
  set(digest_labels)
  set(count 0)
  string(REPLACE ";" " " builtin_shown "${SEARCHBENCH_BUILTIN_LABELS}")
  set(files_shown)
  foreach(file IN LISTS ARGN)
    searchbench_read_declaration(${file} routine)
    if(routine_LABEL IN_LIST SEARCHBENCH_BUILTIN_LABELS)
      message(FATAL_ERROR "${routine_FILE}: routine ${routine_LABEL}: the label is a built-in "
                          "candidate's (${builtin_shown}); labels name the report's rows and the "
                          "entry symbols, so each is a routine's own")
    endif()
    list(FIND labels ${routine_LABEL} earlier)
    if(NOT earlier EQUAL -1)
      # The file changed last is named first: most likely the one just added.
      list(GET files_shown ${earlier} other)
      list(GET ARGN ${earlier} other_file)
      file(TIMESTAMP ${other_file} other_time "%s")
      file(TIMESTAMP ${file} this_time "%s")
      set(first ${routine_FILE})
      set(second ${other})
      if(other_time GREATER this_time)
        set(first ${other})
        set(second ${routine_FILE})
      endif()
      message(FATAL_ERROR "${first}: routine ${routine_LABEL}: the label is also that of "
                          "${second}; labels name the report's rows and the entry symbols, so "
                          "each is a routine's own")
    endif()
    list(APPEND labels ${routine_LABEL})
    list(APPEND files_shown ${routine_FILE})
    if(routine_FLAGS)
      set_property(SOURCE ${file} APPEND PROPERTY COMPILE_OPTIONS ${routine_FLAGS})
    endif()
    if(file MATCHES "\\.(cpp|c)$")
      get_filename_component(name ${file} NAME)
      list(APPEND cxx_sources ${name})
      if(file MATCHES "\\.cpp$")
        list(APPEND digest_labels ${routine_LABEL}:C++)
      else()
        list(APPEND digest_labels ${routine_LABEL}:C)
      endif()
    else()
      list(APPEND digest_labels ${routine_LABEL})
    endif()
    set_property(GLOBAL PROPERTY SEARCHBENCH_PROPERTIES_${routine_LABEL} "${routine_PROPERTIES}")
    set_property(GLOBAL PROPERTY SEARCHBENCH_NEEDS_${routine_LABEL} "${routine_NEEDS_NAMES}")
    string(APPEND declarations
           "CandidateResult CALLEE_POPS ${routine_LABEL}(const char* mainText, const char* pattern);\n")
    string(APPEND rows
           "    {\"${routine_LABEL}\", ${routine_LABEL}, ${routine_ANSWER}, {${routine_MAIN}, "
           "${routine_PATTERN}}, {${routine_SHORTEST}, ${routine_LONGEST}}, ${routine_NEEDS}, "
           "\"${routine_FILE}\"},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  set(content "// Written by the build from the declarations of the routine files; not to be edited.\n")
  string(APPEND content "#pragma once\n\n#include <array>\n\n#include \"candidates/routine.h\"\n\n")
  string(APPEND content "extern \"C\" {\n${declarations}}\n\n")
  string(APPEND content "inline constexpr std::array<RoutineDeclaration, ${count}> ${table}{{\n${rows}}};\n")
  file(WRITE ${header}.new "${content}")
  configure_file(${header}.new ${header} COPYONLY)
  set(${table}_LABELS ${labels} PARENT_SCOPE)
  set(${table}_CXX_SOURCES ${cxx_sources} PARENT_SCOPE)
  set(${table}_DIGEST_LABELS ${digest_labels} PARENT_SCOPE)
endfunction()

# The step test's options for the routines LABELS: --routine LABEL=PROPERTY,... for each one whose
# declaration names properties.
function(searchbench_step_options out)
  set(options)
  foreach(label IN LISTS ARGN)
    get_property(properties GLOBAL PROPERTY SEARCHBENCH_PROPERTIES_${label})
    if(properties)
      string(REPLACE ";" "," properties "${properties}")
      list(APPEND options --routine ${label}=${properties})
    endif()
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# The instruction check's options for the routines LABELS: --needs LABEL=FEATURE,... for each
# (the nine, named by none, need nothing beyond the baseline).
function(searchbench_instruction_options out)
  set(options)
  foreach(label IN LISTS ARGN)
    get_property(needs GLOBAL PROPERTY SEARCHBENCH_NEEDS_${label})
    list(APPEND options --needs ${label}=${needs})
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# An object library TARGET of one routine file, built as candidate code with the options its
# declaration asks for (the tests' fixtures of faulty routines). Sets <TARGET>_LABEL.
function(searchbench_routine_object target file)
  searchbench_read_declaration(${file} routine)
  set_property(GLOBAL PROPERTY SEARCHBENCH_PROPERTIES_${routine_LABEL} "${routine_PROPERTIES}")
  set_property(GLOBAL PROPERTY SEARCHBENCH_NEEDS_${routine_LABEL} "${routine_NEEDS_NAMES}")
  set(${target}_LABEL ${routine_LABEL} PARENT_SCOPE)
  add_library(${target} OBJECT ${file})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${SEARCHBENCH_WARNINGS} ${SEARCHBENCH_CANDIDATE_FLAGS}
                                           ${routine_FLAGS})
  set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
endfunction()

# The CTest entries that run one routine alone carry the label routine:LABEL, so that
# `ctest -L '^routine:MyScan$'` runs MyScan's and no other routine's (`-R MyScan` would also run
# MyScanX's). This gives it to the entries of the GoogleTest program PROGRAM whose names end in
# /LABEL, for each LABEL given after it, when CTest reads the entries discovered at build time.
function(searchbench_label_routine_entries program)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${program}_routine_labels.cmake)
  file(WRITE ${script}.new
       "set(searchbench_labelled_program ${program})\n"
       "set(searchbench_routine_labels \"${ARGN}\")\n"
       "include(\"${PROJECT_SOURCE_DIR}/tests/label_routine_entries.cmake\")\n")
  configure_file(${script}.new ${script} COPYONLY)
  # After the program's own discovery file, which gtest_discover_tests added before.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Writes SEARCHBENCH_CANDIDATE_PROGRAMS: every executable of the project that carries the
# candidates' code (it links sb_candidate_runtime or takes the objects of sb_candidates). Called
# once every target is defined.
function(searchbench_list_candidate_programs)
  set(content "")
  set(directories ${PROJECT_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(sources ${target} SOURCES)
      get_target_property(libraries ${target} LINK_LIBRARIES)
      if(type STREQUAL "EXECUTABLE" AND ("sb_candidate_runtime" IN_LIST libraries
                                         OR sources MATCHES "TARGET_OBJECTS:sb_candidates>"))
        string(APPEND content "$<TARGET_FILE:${target}>\n")
      endif()
    endforeach()
  endwhile()
  file(GENERATE OUTPUT ${SEARCHBENCH_CANDIDATE_PROGRAMS} CONTENT "${content}")
endfunction()

# Removes each program of SEARCHBENCH_CANDIDATE_PROGRAMS that is older than one of the routine
# files given: it would be linked again anyway, and a declaration that then stops the
# configuration leaves no program to run the routine as it was.
function(searchbench_remove_stale_programs)
  if(NOT EXISTS ${SEARCHBENCH_CANDIDATE_PROGRAMS})
    return()
  endif()
  file(STRINGS ${SEARCHBENCH_CANDIDATE_PROGRAMS} programs)
  foreach(program IN LISTS programs)
    foreach(file IN LISTS ARGN)
      if(EXISTS "${program}" AND "${file}" IS_NEWER_THAN "${program}")
        file(REMOVE "${program}")
        break()
      endif()
    endforeach()
  endforeach()
endfunction()
