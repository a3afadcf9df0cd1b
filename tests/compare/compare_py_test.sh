#!/usr/bin/env bash
# Google Benchmark's compare.py on two generated records of 9 repetitions lists every cell (with
# its U test); a record that lacks a row makes .ci/check-compare-py.sh fail and name the cells.
# Given the program and the fixture report, also on their own precise records, one of them with
# rows that stopped: no nan, no warning, and no change of 100% or 200% on an overhead cell (the
# mark of a time at or near zero).
#
#   compare_py_test.sh [SEARCHBENCH FIXTURE_REPORT]
set -euo pipefail
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -B "$here/make_records.py" "$work" --count 2 --repetitions 9
bash "$here/../../.ci/check-compare-py.sh" "$work/record-0000.json" "$work/record-0001.json" \
  >"$work/listing.txt"
grep -q '^InstrVq/HighAnsi_pvalue ' "$work/listing.txt" ||
  { echo "no U test line for InstrVq/HighAnsi" >&2; exit 1; }
tail -1 "$work/listing.txt"

/usr/bin/python3 - "$work/record-0001.json" "$work/lacking.json" <<'CUT'
import json, sys
record = json.load(open(sys.argv[1]))
record["benchmarks"] = [entry for entry in record["benchmarks"] if entry["row"] != "finstr3"]
json.dump(record, open(sys.argv[2], "w"))
CUT
status=0
bash "$here/../../.ci/check-compare-py.sh" "$work/record-0000.json" "$work/lacking.json" \
  >/dev/null 2>"$work/message.txt" || status=$?
cells=$(printf 'finstr3/%s, ' Short Medium HighAnsi MisMatch_b MisMatch_x File)
expected="compare.py left out 6 of the 54 cells: ${cells%, }"
if [ "$status" -eq 0 ] || [ "$(cat "$work/message.txt")" != "$expected" ]; then
  echo "a record lacking finstr3 passed the check (status $status): $(cat "$work/message.txt")" >&2
  exit 1
fi
echo "a record lacking a row fails: $expected"

[ $# -eq 2 ] || exit 0
# compare.py's listing of two records: quiet, and no overhead cell at or near zero.
listing_is_clean() {
  /usr/bin/python3 /usr/share/benchmark/compare.py --no-color benchmarks "$1" "$2" \
    >"$work/real.txt" 2>"$work/real-errors.txt"
  if [ -s "$work/real-errors.txt" ] || grep -qi 'nan' "$work/real.txt"; then
    echo "compare.py on $1 and $2 warned or printed nan:" >&2
    cat "$work/real-errors.txt" "$work/real.txt" >&2
    exit 1
  fi
  if awk '$1 ~ /^OVH\// && ($2 ~ /^[-+]?[12]\.0000$/ || $3 ~ /^[-+]?[12]\.0000$/)' \
      "$work/real.txt" | grep -q .; then
    echo "compare.py shows a change of 100% or 200% on an overhead cell:" >&2
    grep '^OVH/' "$work/real.txt" >&2
    exit 1
  fi
  grep -c '^OVH/' "$work/real.txt" | grep -qx 6 ||
    { echo "compare.py did not list the six overhead cells" >&2; cat "$work/real.txt" >&2; exit 1; }
}
for k in 1 2; do
  "$1" --precise --budget 0.3 --only InstrVq,BMRoxDB --json "$work/precise-$k.json" </dev/null \
    >/dev/null
done
listing_is_clean "$work/precise-1.json" "$work/precise-2.json"
# The fixture report's rows fault, hang and break a rule: their cells are not timed.
"$2" --precise --budget 0.3 --json "$work/stopped.json" </dev/null >/dev/null 2>&1
listing_is_clean "$work/precise-1.json" "$work/stopped.json"
echo "compare.py reads two precise records, and one with stopped rows, without nan or warning"
