#!/usr/bin/env bash
# The three starting files of scripts/new-routine (C++, GNU assembler and C) pass the tests as
# they are written, beside the example routines: in a copy of the tracked sources with the three
# in its candidates/extra/, the build of the examples preset (the default build with
# candidates/examples/), every one of its tests with each file's and each example's entries among
# them, a report with their rows and no false mark, and the digests from every compiler, which
# name the two compiled routines and compare the hand-written one. The examples and the starting
# files are both routines of one's own and are tested as such in one build. The copy lies under
# build/, so the source tree's candidates/extra/ is never written.
# Usage: .ci/new-routine-check.sh [JOBS]   (tests at a time; default: SEARCHBENCH_JOBS, else
# CTEST_PARALLEL_LEVEL, else two more than the processors)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-${SEARCHBENCH_JOBS:-${CTEST_PARALLEL_LEVEL:-$(($(nproc) + 2))}}}
scratch=build/new-routine-check
tree=$scratch/tree

# The tracked files only, as they are now: routines of one's own in the source tree stay out.
rm -rf "$tree"
mkdir -p "$tree"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$tree"
bash "$tree/scripts/new-routine" TplCpp >/dev/null
bash "$tree/scripts/new-routine" TplAsm --asm >/dev/null
bash "$tree/scripts/new-routine" TplC --c >/dev/null

# The build directory outlives the copy, so a second run rebuilds only what changed.
build=$PWD/$scratch/examples
(cd "$tree" && cmake --preset examples -B "$build" >/dev/null)
cmake --build "$build"
# The digests are compared below, where their lines can be read. The entries labelled once and
# per-compiler test what routines of one's own do not change (the nine's step test, the step test's
# own fixtures, the copy with one more definition line, the Python tools): the default build runs
# them.
ctest --test-dir "$build" -j "$jobs" --output-on-failure -E candidate_digests_from_every_compiler \
  -LE 'once|per-compiler'
for label in TplCpp TplAsm TplC AsmScan CScan InstrVy; do
  count=$(ctest --test-dir "$build" -N -L "^routine:$label\$" | sed -n 's/^Total Tests: //p')
  [ "${count:-0}" -gt 0 ] || { echo "new-routine check: no tests of $label" >&2; exit 1; }
done

code=0
"$build/harness/searchbench" </dev/null >"$scratch/report.txt" || code=$?
bash .ci/check-report.sh "$scratch/report.txt" "$code"
for label in TplCpp TplAsm TplC AsmScan CScan InstrVy; do
  grep -q "^$label " "$scratch/report.txt" ||
    { echo "new-routine check: the report has no row $label" >&2; exit 1; }
done

(cd "$tree" && bash .ci/compare-digests.sh) | tee "$scratch/digests.txt"
expected="TplC: compiled from C, so its code differs between compilers; not compared
TplCpp: compiled from C++, so its code differs between compilers; not compared"
named=$(grep 'not compared$' "$scratch/digests.txt" | sort)
[ "$named" = "$expected" ] ||
  { echo "new-routine check: the digest comparison named, in place of the two compiled routines: $named" >&2; exit 1; }
# The hand-written one is compared like the nine: every build lists it, all with one digest.
[ "$(awk '$1 == "TplAsm" { print $2 }' "$scratch/digests.txt" | sort -u | wc -l)" -eq 1 ] ||
  { echo "new-routine check: TplAsm is not among the compared digests, or has more than one" >&2; exit 1; }
echo "the three starting files of scripts/new-routine pass the tests beside the examples, and the digests"
