#!/usr/bin/env bash
# scripts/new-routine refuses, before it writes anything, what the configuration would refuse,
# each with one line, and never overwrites a file.
# Usage: new_routine_refusals.sh PROJECT_SOURCE_DIR
set -uo pipefail
script=$1/scripts/new-routine
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
failures=0

expect_refusal() {
  local expected=$1 said status=0
  shift
  said=$(bash "$script" "$@" --into "$folder" 2>&1 >/dev/null) || status=$?
  if [ "$status" -eq 0 ] || [ "$said" != "$expected" ]; then
    echo "new-routine $*: exit $status, said \"$said\", expected \"$expected\"" >&2
    failures=$((failures + 1))
  fi
}

bash "$script" MyScan --into "$folder" >/dev/null || { echo "MyScan was refused" >&2; exit 1; }
before=$(ls "$folder")
expect_refusal 'new-routine: "InstrVq": the label is a built-in candidate'"'"'s (OVH InstrVdx finstr2 finstr3 finstr6 InStrQ InstrVq InstrVqw BMRoxDB)' InstrVq
expect_refusal 'new-routine: "MyVeryLongScan": the label is 14 characters, longer than the report'"'"'s 8-character first column' MyVeryLongScan
expect_refusal 'new-routine: "9scan": the label is also the entry symbol, so it is letters, digits and _ and does not start with a digit' 9scan
expect_refusal 'new-routine: "MyScan": the label is also that of '"$folder"'/myscan.cpp' MyScan --asm
expect_refusal 'usage: scripts/new-routine NAME [--asm|--c] [--into DIR]' MyScan --pascal
[ "$(ls "$folder")" = "$before" ] || { echo "a refusal wrote a file" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
