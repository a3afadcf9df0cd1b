#!/usr/bin/env bash
# Runs the benchmark several times and prints, for every cell of the built-in test cases, the
# minimum, median and maximum over the runs: how repeatable each figure is on this machine.
# Usage: scripts/report-spread.sh [runs] [program]   (default: 5 runs of build/default's program)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
program=${2:-build/default/harness/searchbench}
[ -x "$program" ] || { echo "no program at $program; build it first (see README)" >&2; exit 1; }

reports=$(mktemp)
trap 'rm -f "$reports"' EXIT
for ((i = 1; i <= runs; i++)); do
  "$program" </dev/null | tr -d '\r' | awk 'NR > 1 && /^[A-Za-z0-9]+ +-?[0-9]/' >>"$reports"
done

echo "$runs runs of $program on $(date -u +%Y-%m-%d); min / median / max ticks per cell"
awk -v runs="$runs" '
  BEGIN { split("Short Medium HighAnsi MisMatch MisMatch", column, " ") }
  {
    label = $1
    if (!(label in seen)) { seen[label] = 1; order[++labels] = label }
    for (c = 1; c <= 5; c++) { v = $(c + 1); sub(/e$/, "", v); value[label, c, ++count[label, c]] = figure(v) }
  }
  # A figure too wide for its cell is shown in thousands (k), millions (M), ...
  function figure(v,    k, n) {
    n = index("kMGTPE", substr(v, length(v), 1))
    if (n == 0) return v + 0
    v = substr(v, 1, length(v) - 1) + 0
    for (k = 1; k <= n; k++) v *= 1000
    return v
  }
  function sorted_value(label, c, k,    i, j, n, a, t) {
    n = count[label, c]
    for (i = 1; i <= n; i++) a[i] = value[label, c, i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return a[k]
  }
  END {
    printf "%-9s", ""
    for (c = 1; c <= 5; c++) printf " %17s", column[c]
    printf "\n"
    for (l = 1; l <= labels; l++) {
      label = order[l]; printf "%-9s", label
      for (c = 1; c <= 5; c++) {
        n = count[label, c]
        printf " %17s", sorted_value(label, c, 1) "/" sorted_value(label, c, int((n + 1) / 2)) "/" sorted_value(label, c, n)
      }
      printf "\n"
    }
  }' "$reports"
