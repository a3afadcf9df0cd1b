#!/usr/bin/env bash
# What finding the end of the text costs BMRoxDB (bench/bmroxdb_end.cpp): BMRoxDB beside the same
# search with the end found in separate runs ahead of the window, and a plain byte loop, on the
# stand-in corpus of scripts/make-corpus.sh written to a scratch file. Builds the benchmark, runs
# it with repetitions in random order, and ends with the least figure of every case over the run
# and BMRoxDB's ratio to the other search.
# Usage: bench/bmroxdb-end.sh [build-dir] [extra benchmark arguments...]
#   (default build-dir: build/default, configured with the default preset when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
shift || true

. bench/build-benchmark.sh
build_benchmark "$build" bmroxdb_end

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bash scripts/make-corpus.sh "$scratch/windows.inc" >/dev/null

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(date -u +%Y-%m-%d)"
"$build/bench/bmroxdb_end" --corpus="$scratch/windows.inc" --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 "$@"
