#!/usr/bin/env bash
# Each routine's own entries carry the label routine:LABEL, so that `ctest -L '^routine:LABEL$'`
# lists them and no other routine's, also where one label begins another (InstrVq and InstrVqw;
# TplC and TplCpp in the build of .ci/new-routine-check.sh). A routine's own entries are the
# GoogleTest entries whose name ends in /LABEL and the entries named word_step_shape_LABEL,
# companion_check_LABEL and routine_step_counts_LABEL; every routine has at least its seed cases.
# Usage: routine_labels.sh CTEST BUILD_DIR LABEL...
set -euo pipefail
ctest=$1 build=$2
shift 2
listed() { "$ctest" --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sort; }
all=$(listed)
faults=0
for label in "$@"; do
  own=$(grep -E "^([^ ]*/|(word_step_shape|companion_check|routine_step_counts)_)$label\$" \
    <<<"$all" || true)
  labelled=$(listed -L "^routine:$label\$")
  if ! grep -qx "Routine/CandidateBench.SeedCases/$label" <<<"$own"; then
    echo "$label: no entry Routine/CandidateBench.SeedCases/$label among the entries" >&2
    faults=1
  elif [ "$labelled" != "$own" ]; then
    echo "$label: -L '^routine:$label\$' lists, in place of the routine's own entries:" >&2
    diff <(echo "$own") <(echo "$labelled") | sed -n 's/^> /  not its own: /p; s/^< /  missing: /p' >&2
    faults=1
  else
    echo "$label: $(wc -l <<<"$own") entries"
  fi
done
exit $faults
