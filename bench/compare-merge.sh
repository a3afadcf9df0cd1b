#!/usr/bin/env bash
# Times searchbench-compare merging many run records (1,000 by default) made by the test data's
# generator, in each output form; the records are written to a scratch folder first, untimed.
#
#   bench/compare-merge.sh [COUNT] [REPETITIONS]     (default: 1000 1)
set -euo pipefail
count=${1:-1000}
repetitions=${2:-1}
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tests/compare/make_records.py "$work/records" --count "$count" \
  --repetitions "$repetitions" --differing-digests 3
echo "$count records of $repetitions repetition(s): $(du -sh "$work/records" | cut -f1)"
for form in text --markdown --csv; do
  options=()
  [ "$form" = text ] || options=("$form")
  start=$EPOCHREALTIME
  scripts/searchbench-compare "${options[@]}" "$work"/records/*.json >"$work/out"
  end=$EPOCHREALTIME
  awk -v form="$form" -v start="$start" -v end="$end" -v bytes="$(wc -c <"$work/out")" \
    'BEGIN { printf "%-10s %6.2f s, %d bytes of output\n", form, end - start, bytes }'
done
