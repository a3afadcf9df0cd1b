#!/usr/bin/env bash
# The hand-written candidates beside their compiled realisations, from one companion run each:
# the File case on the stand-in corpus of make-corpus.sh (ticks a call, bytes per tick) and bytes
# per tick on the 1 MiB generated and random texts, pattern absent (2, 9 and 13 bytes), then the
# long patterns at the end of a 1 MiB text (128 and 255 bytes). Medians of the repetitions, as a
# Markdown table. Figures only: nothing here passes or fails on a number.
# Usage: bench/hand-vs-compiled.sh [BUILD_DIR]   (default build/default, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
companion=$build/bench/searchbench_companion
[ -x "$companion" ] || {
  echo "build it first: cmake --preset default && cmake --build --preset default" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bash scripts/make-corpus.sh "$scratch/corpus.inc" >/dev/null

routines='(finstr2|finstr3|finstr6|InStrQ|InstrVq|InstrVqw|BMRoxDB)(\.cc)?'
"$companion" --corpus="$scratch/corpus.inc" --benchmark_filter="^report/File/.*/$routines/" \
  --benchmark_out="$scratch/file.json" --benchmark_out_format=json >/dev/null 2>&1
"$companion" \
  --benchmark_filter="^(textlen/(generated|random)/p(2|9|13)/1048576|patlen/(generated|random)/t1048576/p(128|255))/$routines/" \
  --benchmark_out="$scratch/sweeps.json" --benchmark_out_format=json >/dev/null 2>&1

python3 - "$scratch/file.json" "$scratch/sweeps.json" <<'EOF'
import json, re, sys

def medians(path):
    found = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            found[b["run_name"]] = b
    return found

file_runs, sweep_runs = medians(sys.argv[1]), medians(sys.argv[2])
columns = [("generated", "textlen", "p2"), ("generated", "textlen", "p9"),
           ("generated", "textlen", "p13"), ("random", "textlen", "p2"),
           ("random", "textlen", "p9"), ("random", "textlen", "p13"),
           ("generated", "patlen", "p128"), ("generated", "patlen", "p255"),
           ("random", "patlen", "p128"), ("random", "patlen", "p255")]
rows = []
for name in file_runs:
    label = re.match(r"report/File/[^/]+/[^/]+/([^/]+)/", name).group(1)
    rows.append(label)
order = ["finstr2", "finstr3", "finstr6", "InStrQ", "InstrVq", "InstrVqw", "BMRoxDB"]
rows.sort(key=lambda r: (order.index(r.replace(".cc", "")), r.endswith(".cc")))

def sweep(label, text, kind, pattern):
    name = (f"textlen/{text}/{pattern}/1048576/{label}/real_time" if kind == "textlen"
            else f"patlen/{text}/t1048576/{pattern}/{label}/real_time")
    b = sweep_runs.get(name)
    return f"{b['bytes_per_cycle']:.2f}" if b else "skipped"

print("| routine | File: ticks a call (bytes per tick) | "
      + " | ".join(f"{t} {p}" for t, _, p in columns) + " |")
print("|---|---:|" + "---:|" * len(columns))
for label in rows:
    f = next(b for n, b in file_runs.items() if f"/{label}/" in n)
    cells = [sweep(label, t, k, p) for t, k, p in columns]
    print(f"| {label} | {f['ticks_per_call']:.0f} ({f['bytes_per_cycle']:.2f}) | "
          + " | ".join(cells) + " |")
EOF
