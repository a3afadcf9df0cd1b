#!/usr/bin/env bash
# Records this machine's runs for doc/results/: the Linux program and both Windows programs under
# Wine, each RUNS separate precise runs (default 4: searchbench-compare reports its U test between
# columns of four runs or more, since the repetitions of one process are not separate samples),
# then the comparison of the three as Markdown and plots.
# Usage: doc/make-results.sh [OUTPUT_DIR]   (default doc/results; the three builds first:
#   cmake --build --preset default, windows-i686 and windows-x64; the Wine prefix is
#   $SEARCHBENCH_WINEPREFIX, default build/wineprefix)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-doc/results}
mkdir -p "$out"
day=$(date -u +%Y-%m-%d)
prefix=${SEARCHBENCH_WINEPREFIX:-build/wineprefix}
count=${RUNS:-4}
for program in build/default/harness/searchbench build/windows-i686/harness/searchbench.exe \
  build/windows-x64/harness/searchbench.exe; do
  [ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }
done
records=()
# The targets' runs alternate, so that a busy stretch of the host does not fall on one alone.
for run in $(seq 1 "$count"); do
  build/default/harness/searchbench --precise --json "$out/linux-x86_64-$day-$run.json" \
    </dev/null >/dev/null
  for target in i686 x64; do
    tools/wine-run.sh "$prefix" "build/windows-$target/harness/searchbench.exe" --precise \
      --json "$out/windows-$target-$day-$run.json" </dev/null >/dev/null
  done
done
for target in linux-x86_64 windows-i686 windows-x64; do
  for run in $(seq 1 "$count"); do records+=("$out/$target-$day-$run.json"); done
done
{
  echo "Made by \`doc/make-results.sh\` on $day: $count separate \`--precise\` runs of each"
  echo "program. What the verdicts are worth on this machine:"
  echo "[comparison-verdicts-$day.md](comparison-verdicts-$day.md)."
  echo
  scripts/searchbench-compare --markdown "${records[@]}"
} >"$out/comparison-$day.md"
scripts/searchbench-compare --plot "$out/plots" "${records[@]}" >/dev/null
echo "wrote ${records[*]}, $out/comparison-$day.md and $out/plots/"
