#!/usr/bin/env bash
# Runs the fixture report with --json and remakes its table's rows from the record: every figure
# and mark must come out byte for byte as printed.
#
#   remake_table_test.sh MODE PYTHON PROGRAM [EMULATOR...]
#   MODE: default, default-rounds, precise or precise-rounds
set -euo pipefail
mode=$1 python=$2 program=$3
shift 3
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
case $mode in
  default) arguments=() ;;
  default-rounds) arguments=(--repetitions 3) ;;
  precise) arguments=(--precise --budget 1) ;;
  precise-rounds) arguments=(--precise --budget 0.7 --repetitions 2) ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
status=0
"$@" "$program" "${arguments[@]}" --json "$work/record.json" </dev/null >"$work/report.txt" \
  2>"$work/errors.txt" || status=$?
if [ "$status" -ne 0 ]; then
  echo "the fixture report ended with $status, not 0 (its rows stopped as they should):" >&2
  cat "$work/errors.txt" >&2
  exit 1
fi
"$python" -B "$here/../../scripts/remake-table.py" "$work/record.json" "$work/report.txt"
