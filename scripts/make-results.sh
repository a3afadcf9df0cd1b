#!/usr/bin/env bash
# Records this machine's runs for doc/results/: the Linux program and both Windows programs under
# Wine, each a precise run of nine rounds (enough for the U test of searchbench-compare), then the
# comparison of the three as Markdown and plots.
# Usage: scripts/make-results.sh [OUTPUT_DIR]   (default doc/results; the three builds first:
#   cmake --build --preset default, windows-i686 and windows-x64)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-doc/results}
mkdir -p "$out"
day=$(date -u +%Y-%m-%d)
prefix=build/wineprefix
runs=(--precise --repetitions 9)
for program in build/default/harness/searchbench build/windows-i686/harness/searchbench.exe \
  build/windows-x64/harness/searchbench.exe; do
  [ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }
done
build/default/harness/searchbench "${runs[@]}" --json "$out/linux-x86_64-$day.json" </dev/null
for target in i686 x64; do
  tools/wine_run.sh "$prefix" "build/windows-$target/harness/searchbench.exe" "${runs[@]}" \
    --json "$out/windows-$target-$day.json" </dev/null
done
records=("$out/linux-x86_64-$day.json" "$out/windows-i686-$day.json" "$out/windows-x64-$day.json")
scripts/searchbench-compare --markdown "${records[@]}" >"$out/comparison-$day.md"
scripts/searchbench-compare --plot "$out/plots" "${records[@]}" >/dev/null
echo "wrote ${records[*]}, $out/comparison-$day.md and $out/plots/"
