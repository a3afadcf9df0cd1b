#!/usr/bin/env bash
# A tenth built-in routine and a twelfth processor feature each take one line of a definition
# file and nothing else but the routine: in a copy of the sources with one BUILTIN_ROUTINE line
# and its .S file, and one FEATURE line with a routine of one's own that needs it, the program
# builds (through the placement and instruction checks), --version shows the tenth's digest after
# BMRoxDB's, the report has its row after BMRoxDB's with a wrong-answer mark exactly where its
# answer is wrong, the feature's row shows its marker under --without, and scripts/new-routine
# refuses the tenth's label.
# Usage: one_definition_line.sh SOURCE_DIR SCRATCH_DIR CXX_COMPILER
set -euo pipefail
source_dir=$1 scratch=$2 compiler=$3
tree=$scratch/tree
build=$scratch/build
fail() {
  echo "one definition line: $*" >&2
  exit 1
}

# The sources as they are, without any build or routines of one's own.
source "$(dirname "$0")/copy_sources.sh"
copy_sources "$source_dir" "$tree"

# The tenth: it answers position 1 whatever the texts, which is right only where the match is at
# the main text's first byte (mmStr_b, the fourth column).
echo 'BUILTIN_ROUTINE(Tenth, "tenth.S", search, "")' >>"$tree/candidates/builtin_routines.def"
cat >"$tree/candidates/tenth.S" <<'EOF'
#include "candidates/routine.h"

ROUTINE_BEGIN(Tenth)
  mov $1, %eax
  ROUTINE_RETURN
ROUTINE_END(Tenth)
EOF
# The twelfth feature, and a routine of one's own that needs it.
echo 'FEATURE("movbe", CpuMovbe, 11, Leaf1Ecx, 22, None, "no MOVBE", "-mmovbe", "")' \
  >>"$tree/candidates/processor_features.def"
cat >"$tree/candidates/extra/needmovbe.S" <<'EOF'
// searchbench-routine: label=NeedMovb answer=position main-past=none pattern-past=none
// patterns=all needs=movbe
#include "candidates/routine.h"

ROUTINE_BEGIN(NeedMovb)
  xor %eax, %eax
  ROUTINE_RETURN
ROUTINE_END(NeedMovb)
EOF

# Debug, the build type quickest to compile: the routines' code is the same in every build type.
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$compiler" \
  -DSEARCHBENCH_BUILD_TESTS=OFF -DSEARCHBENCH_BUILD_BENCH=OFF >"$scratch/configure.txt" ||
  { cat "$scratch/configure.txt"; fail "the copy does not configure"; }
cmake --build "$build" --target searchbench -j 2 >"$scratch/build.txt" ||
  { tail -40 "$scratch/build.txt"; fail "the copy does not build"; }
program=$build/harness/searchbench

# The digests: the nine, then the tenth, then the routine of one's own.
"$program" --version >"$scratch/version.txt"
labels=$(awk '/^  [A-Za-z_0-9]+ +[0-9a-f]+$/ && length($2) == 64 { printf "%s ", $1 }' \
  "$scratch/version.txt")
expected="OVH InstrVdx finstr2 finstr3 finstr6 InStrQ InstrVq InstrVqw BMRoxDB Tenth NeedMovb "
[ "$labels" = "$expected" ] || fail "--version lists the digests of \"$labels\", not \"$expected\""

# The report: the tenth's row after BMRoxDB's, checked (a wrong answer ends its cell in e) in
# the five columns of the built-in texts; the routine needing movbe shows its marker.
# (The report's lines end in CR LF, as a console's do.)
"$program" --without movbe </dev/null | tr -d '\r' >"$scratch/report.txt"
rows=$(awk '/^========/ { table = 1; next } table && NF == 0 { exit } table { printf "%s ", $1 }' \
  "$scratch/report.txt")
[ "$rows" = "$expected" ] || fail "the report's rows are \"$rows\", not \"$expected\""
tenth=$(grep '^Tenth ' "$scratch/report.txt")
marks=""
for column in 1 2 3 4 5; do
  cell=${tenth:$((8 + 9 * (column - 1))):9}
  [[ "$cell" == *e ]] && marks+="$column "
done
[ "$marks" = "1 2 3 5 " ] ||
  fail "Tenth's wrong answers are marked in columns \"$marks\", not \"1 2 3 5 \": $tenth"
movbe=$(grep '^NeedMovb ' "$scratch/report.txt")
[ "$(grep -o 'no MOVBE' <<<"$movbe" | wc -l)" -eq 7 ] ||
  fail "NeedMovb does not show \"no MOVBE\" in its seven cells under --without movbe: $movbe"

# The label the copy's new-routine refuses, read from the same definitions.
if refusal=$(bash "$tree/scripts/new-routine" Tenth 2>&1); then
  fail "scripts/new-routine took the tenth's label"
fi
[[ "$refusal" == *"the label is a built-in candidate's (OVH InstrVdx finstr2 finstr3 finstr6 InStrQ InstrVq InstrVqw BMRoxDB Tenth)"* ]] ||
  fail "scripts/new-routine refused Tenth with: $refusal"
echo "a tenth routine and a twelfth feature each took one definition line"
