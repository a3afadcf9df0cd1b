#!/usr/bin/env bash
# Runs Google Benchmark's own compare.py on two run records of `searchbench --json` and fails
# unless its listing names every cell of the first record: the records keep Google Benchmark's
# layout so that its tools read them.
#
#   .ci/check-compare-py.sh A.json B.json
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 A.json B.json" >&2; exit 2; }
bash "$(dirname "$0")/require-packages.sh" libbenchmark-tools python3-scipy
compare=/usr/share/benchmark/compare.py
[ -f "$compare" ] ||
  { echo "$compare is missing; reinstall the Debian package libbenchmark-tools" >&2; exit 1; }
for record in "$1" "$2"; do
  [ -f "$record" ] || { echo "$record: no such file" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Debian's own interpreter: python3-scipy is installed for it, not for a python3 earlier on PATH.
python=/usr/bin/python3
"$python" "$compare" --no-color benchmarks "$1" "$2" >"$work/listing.txt"
cat "$work/listing.txt"

"$python" - "$1" "$work/listing.txt" <<'CHECK'
import json
import sys

with open(sys.argv[1], encoding="utf-8") as source:
    record = json.load(source)
cells = list(dict.fromkeys(entry["name"] for entry in record["benchmarks"]
                           if entry.get("run_type", "iteration") == "iteration"))
with open(sys.argv[2], encoding="utf-8") as source:
    listed = {line.split()[0] for line in source if line.strip()}
missing = [cell for cell in cells if cell not in listed]
if missing:
    print(f"compare.py left out {len(missing)} of the {len(cells)} cells: "
          f"{', '.join(missing[:12])}{' ...' if len(missing) > 12 else ''}", file=sys.stderr)
    sys.exit(1)
print(f"compare.py listed all {len(cells)} cells")
CHECK
