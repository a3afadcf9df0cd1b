#!/usr/bin/env bash
# Ticks per byte of the candidates beside the floor loops of 16-byte vector scans, on a 1 MiB
# text that stays in cache (bench/vector_floor.cpp). Builds the benchmark, runs it with
# repetitions in random order (the table shows their mean and spread), and ends with the least
# figure of every row over the run and each vector candidate's ratio to its floor.
# Usage: bench/vector-floor.sh [build-dir] [extra benchmark arguments...]
#   (default build-dir: build/default, configured with the default preset when missing;
#    a quick look: bench/vector-floor.sh build/default --benchmark_min_time=0.01)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
shift || true

. bench/build-benchmark.sh
build_benchmark "$build" vector_floor

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(date -u +%Y-%m-%d)"
exec "$build/bench/vector_floor" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 "$@"
