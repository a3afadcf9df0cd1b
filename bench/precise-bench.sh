#!/usr/bin/env bash
# The precise measurement's benchmark: five runs of the ruler and of every built-in cell (both
# ways of resolving below the counter's step, the default minimum beside them, the 10,000-add
# chain), then the whole program's time, default and --precise, without a corpus and with the
# stand-in corpus of make-corpus.sh. Figures only: nothing here passes or fails on a number.
# Usage: bench/precise-bench.sh [BUILD_DIR]   (default build/default, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
runs=5
program=$build/harness/searchbench
bench=$build/bench/searchbench_precise_bench
[ -x "$program" ] && [ -x "$bench" ] || {
  echo "build it first: cmake --preset default && cmake --build --preset default" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bash scripts/make-corpus.sh "$scratch/windows.inc" >/dev/null

echo "== the ruler and the cells, $runs runs"
"$bench" --runs "$runs"
echo
echo "== File column with the stand-in corpus, $runs runs"
"$bench" --runs "$runs" --corpus "$scratch/windows.inc" | grep -E '^[A-Za-z0-9]+ +File |^File:'

# Mean wall time of $runs runs of the program with the given arguments, in seconds.
mean_seconds() {
  local total=0 start end
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$program" "$@" </dev/null >/dev/null
    end=$(date +%s%N)
    total=$((total + end - start))
  done
  awk -v ns="$total" -v n="$runs" 'BEGIN { printf "%.3f", ns / n / 1e9 }'
}
echo
echo "== whole runs, mean of $runs, in seconds"
missing=$scratch/missing.inc
printf 'no corpus:   default %s, --precise %s\n' "$(mean_seconds --corpus "$missing" 2>/dev/null)" \
  "$(mean_seconds --precise --corpus "$missing" 2>/dev/null)"
printf 'stand-in:    default %s, --precise %s\n' "$(mean_seconds --corpus "$scratch/windows.inc")" \
  "$(mean_seconds --precise --corpus "$scratch/windows.inc")"
