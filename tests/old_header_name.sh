#!/usr/bin/env bash
# A routine that includes the header by its old name, candidates/extra_routine.h, is told the new
# name in one line, the only error of its compile: scripts/new-routine's three starting files with
# the old name in their include, each compiled by the build's own compilers.
# Usage: old_header_name.sh SOURCE_DIR SCRATCH_DIR CXX_COMPILER C_COMPILER
set -euo pipefail
source_dir=$1 scratch=$2 cxx=$3 cc=$4
expected='candidates/extra_routine.h is now candidates/routine.h: include that instead'
rm -rf "$scratch"
mkdir -p "$scratch"
faults=0
for form in cpp c S; do
  case "$form" in
    cpp) option="" compile=("$cxx" -std=c++20) ;;
    c) option=--c compile=("$cc" -std=c11) ;;
    S) option=--asm compile=("$cxx") ;;
  esac
  name=Old${form^}
  bash "$source_dir/scripts/new-routine" "$name" $option --into "$scratch" >/dev/null
  file=$scratch/${name,,}.$form
  sed -i 's|#include "candidates/routine.h"|#include "candidates/extra_routine.h"|' "$file"
  grep -q 'candidates/extra_routine.h' "$file" || { echo "$file: no include to rename" >&2; exit 1; }
  status=0
  "${compile[@]}" -I"$source_dir" -c "$file" -o "$scratch/${name,,}.o" >"$scratch/$form.txt" 2>&1 ||
    status=$?
  # The compiler's diagnostics, not the source lines it quotes under them.
  errors=$(grep -E ': (fatal )?error:' "$scratch/$form.txt" || true)
  if [ "$status" -eq 0 ]; then
    echo "$form: a file including candidates/extra_routine.h compiled" >&2
    faults=1
  elif [ "$(printf '%s\n' "$errors" | wc -l)" -ne 1 ] || [[ "$errors" != *"$expected"* ]]; then
    echo "$form: a file including candidates/extra_routine.h gave, in place of the one line" \
      "$expected:" >&2
    cat "$scratch/$form.txt" >&2
    faults=1
  else
    echo "$form: $errors"
  fi
done
exit $faults
