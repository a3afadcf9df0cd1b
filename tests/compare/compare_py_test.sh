#!/usr/bin/env bash
# Google Benchmark's compare.py on two generated records of 9 repetitions lists every cell (with
# its U test); a record that lacks a row makes scripts/check-compare-py.sh fail and name the cells.
set -euo pipefail
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -B "$here/make_records.py" "$work" --count 2 --repetitions 9
bash "$here/../../scripts/check-compare-py.sh" "$work/record-0000.json" "$work/record-0001.json" \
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
bash "$here/../../scripts/check-compare-py.sh" "$work/record-0000.json" "$work/lacking.json" \
  >/dev/null 2>"$work/message.txt" || status=$?
cells=$(printf 'finstr3/%s, ' Short Medium HighAnsi MisMatch_b MisMatch_x File)
expected="compare.py left out 6 of the 54 cells: ${cells%, }"
if [ "$status" -eq 0 ] || [ "$(cat "$work/message.txt")" != "$expected" ]; then
  echo "a record lacking finstr3 passed the check (status $status): $(cat "$work/message.txt")" >&2
  exit 1
fi
echo "a record lacking a row fails: $expected"
