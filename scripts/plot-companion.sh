#!/usr/bin/env bash
# Draws the sweeps of the companion benchmark's JSON output as SVG plots, one line per routine
# (candidates solid, those of candidates/extra/ among them, the standard searches dashed), from the
# median of the repetitions:
#   textlen-<text>-p<n>.svg  bytes per cycle against text length, pattern of n bytes absent;
#   patlen-<text>.svg        bytes per cycle against pattern length, pattern at the text's end.
# Both axes are logarithmic. Titles name the processor and the date the JSON records.
#
#   scripts/plot-companion.sh RESULT.json [OUTPUT_DIR]     (default: plots, in the current folder)
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 RESULT.json [OUTPUT_DIR]" >&2; exit 2; }
json=$(realpath "$1")
out=$(realpath -m "${2:-plots}")  # the caller's folder, not the sources'
cd "$(dirname "$0")/.."
bash .ci/require-packages.sh gnuplot-nox jq
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

processor=$(jq -r '.context.processor // "unknown processor"' "$json")
day=$(jq -r '.context.date // ""' "$json" | cut -c1-10)

# family, text, series, routine, kind, text bytes, pattern bytes, bytes per cycle. A run without
# repetitions has no median; its single runs stand in.
jq -r '
  (any(.benchmarks[]; .aggregate_name == "median")) as $aggregated
  | .benchmarks | sort_by(.family_index) | .[]
  | select(if $aggregated then .aggregate_name == "median" else .run_type == "iteration" end)
  | select(.error_occurred != true)
  | (.run_name | split("/")) as $f
  | select($f[0] == "textlen" or $f[0] == "patlen")
  | [$f[0], $f[1], $f[2], $f[4], (.label // "candidate"), .text_bytes, .pattern_bytes,
     .bytes_per_cycle]
  | @tsv' "$json" >"$work/medians.tsv"
[ -s "$work/medians.tsv" ] || { echo "no sweep results in $json" >&2; exit 1; }

# plot FAMILY TEXT SERIES XCOLUMN XLABEL TITLE FILE
plot() {
  local family=$1 text=$2 series=$3 xcolumn=$4 xlabel=$5 title=$6 file=$7
  local commands=() index=0 routine kind
  while IFS=$'\t' read -r routine kind; do
    index=$((index + 1))
    awk -F'\t' -v f="$family" -v t="$text" -v s="$series" -v r="$routine" -v x="$xcolumn" \
      '$1 == f && $2 == t && $3 == s && $4 == r { print $x "\t" $8 }' "$work/medians.tsv" |
      sort -g >"$work/line$index.dat"
    local dash=1
    [ "$kind" = peer ] && dash=2
    commands+=("'$work/line$index.dat' using 1:2 with linespoints dashtype $dash pointtype $index \
linecolor $index title '$routine'")
  done < <(awk -F'\t' -v f="$family" -v t="$text" -v s="$series" \
    '$1 == f && $2 == t && $3 == s && !seen[$4]++ { print $4 "\t" $5 }' "$work/medians.tsv")
  local joined
  joined=$(printf '%s, ' "${commands[@]}")
  gnuplot <<EOF
set terminal svg size 860,540 dynamic noenhanced font "sans,11"
set output "$file"
set title "$title\n$processor, $day"
set xlabel "$xlabel"
set ylabel "bytes per cycle (time-stamp-counter tick), median"
set logscale xy 2
set format x "%.0b%B"
set grid
set key outside right top
set linetype 1 linecolor rgb "#1f77b4"
set linetype 2 linecolor rgb "#ff7f0e"
set linetype 3 linecolor rgb "#2ca02c"
set linetype 4 linecolor rgb "#d62728"
set linetype 5 linecolor rgb "#9467bd"
set linetype 6 linecolor rgb "#8c564b"
set linetype 7 linecolor rgb "#e377c2"
set linetype 8 linecolor rgb "#7f7f7f"
set linetype 9 linecolor rgb "#bcbd22"
set linetype 10 linecolor rgb "#17becf"
set linetype 11 linecolor rgb "#000000"
set linetype 12 linecolor rgb "#aa4400"
set linetype 13 linecolor rgb "#4455aa"
set linetype 14 linecolor rgb "#66aa00"
set linetype 15 linecolor rgb "#aa0066"
set linetype 16 linecolor rgb "#006666"
plot ${joined%, }
EOF
  echo "$file"
}

awk -F'\t' '$1 == "textlen" && !seen[$2 FS $3]++ { print $2 "\t" $3 }' "$work/medians.tsv" |
  while IFS=$'\t' read -r text series; do
    plot textlen "$text" "$series" 6 "text length (bytes)" \
      "Text-length sweep: $text text, pattern of ${series#p} bytes that does not occur" \
      "$out/textlen-$text-$series.svg"
  done

awk -F'\t' '$1 == "patlen" && !seen[$2 FS $3]++ { print $2 "\t" $3 }' "$work/medians.tsv" |
  while IFS=$'\t' read -r text series; do
    plot patlen "$text" "$series" 7 "pattern length (bytes)" \
      "Pattern-length sweep: $text text of ${series#t} bytes, pattern at its end" \
      "$out/patlen-$text.svg"
  done
