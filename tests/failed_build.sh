#!/usr/bin/env bash
# A build that fails on a routine of one's own leaves no program that would run the routine as it
# was: in a copy of the sources with two routines of one's own, MyC and MyCpp (whose label MyC
# begins), the build passes and each routine's label lists its own entries alone; then the build
# is broken in turn by an assembler error in MyC, a call the placement check refuses, a
# declaration the configuration refuses and an error in the header routines include, and after
# each failed build the program is gone and no entry of MyC passes; mended, the next build makes
# the programs again.
# Usage: failed_build.sh SOURCE_DIR SCRATCH_DIR CXX_COMPILER CMAKE CTEST
set -euo pipefail
source_dir=$1 scratch=$2 compiler=$3 cmake=$4 ctest=$5
tree=$scratch/tree
build=$scratch/build
fail() {
  echo "failed build: $*" >&2
  exit 1
}

# The sources as they are, without any build or routines of one's own.
source "$(dirname "$0")/copy_sources.sh"
copy_sources "$source_dir" "$tree"
bash "$tree/scripts/new-routine" MyC --asm >/dev/null
bash "$tree/scripts/new-routine" MyCpp >/dev/null

program=$build/harness/searchbench
# The program and the test program that runs MyC's entries: the rest of the build carries the same
# candidate code and is removed with them.
targets=(--target searchbench searchbench_tests)
built() {
  "$cmake" --build "$build" "${targets[@]}" >"$scratch/build.txt" 2>&1 ||
    { cat "$scratch/build.txt" >&2; fail "$1"; }
  [ -x "$program" ] || fail "$1: no program after the build"
}
rm -rf "$build"
# Debug, the build type quickest to compile, and no benchmarks: the build is made five times, and
# what it shows is the same in every build type.
"$cmake" -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSEARCHBENCH_BUILD_BENCH=OFF \
  -DCMAKE_CXX_COMPILER="$compiler" -DSEARCHBENCH_VALGRIND=OFF >"$scratch/configure.txt" 2>&1 ||
  { cat "$scratch/configure.txt" >&2; fail "the copy does not configure"; }
built "the copy with MyC and MyCpp does not build"
bash "$source_dir/tests/routine_labels.sh" "$ctest" "$build" MyC MyCpp ||
  fail "the labels of MyC and MyCpp do not list their own entries alone"

# Each way to break a build of MyC, as a file of the copy, a sed expression on it and the build's
# line that shows it: MyC's assembler, its call out, its declaration, and the header every routine
# includes (a change that configures nothing again).
breaks=(
  "candidates/extra/myc.S|s/^ROUTINE_END(MyC)/  frobnicate %eax\n&/|no such instruction: \`frobnicate"
  "candidates/extra/myc.S|s/^ROUTINE_BEGIN(MyC)/&\n  call ReferenceFind/|MyC: direct call"
  "candidates/extra/myc.S|s/label=MyC /label=MyC_much_too_long /|routine MyC_much_too_long: the label is 17"
  "candidates/routine.h|\$a #error \"routine.h broken\"|routine.h broken"
)
for broken in "${breaks[@]}"; do
  IFS='|' read -r file edit said <<<"$broken"
  cp "$tree/$file" "$scratch/original"
  sed "$edit" "$scratch/original" >"$tree/$file"
  what="$file broken by \"$edit\""
  ! cmp -s "$tree/$file" "$scratch/original" || fail "$what: the file is as it was"
  if "$cmake" --build "$build" "${targets[@]}" >"$scratch/build.txt" 2>&1; then
    fail "$what: the build passed"
  fi
  grep -q -- "$said" "$scratch/build.txt" ||
    { cat "$scratch/build.txt" >&2; fail "$what: the build failed without \"$said\""; }
  [ ! -e "$program" ] || fail "$what: the failed build left the program $program"
  "$ctest" --test-dir "$build" -L '^routine:MyC$' >"$scratch/tests.txt" 2>&1 || true
  if grep -E 'Test +#[0-9]+: .* Passed' "$scratch/tests.txt" >&2; then
    fail "$what: after the failed build, the entries above of MyC passed"
  fi
  grep -q 'Total Test time' "$scratch/tests.txt" ||
    { cat "$scratch/tests.txt" >&2; fail "$what: the entries of MyC did not run"; }
  echo "$what: the build failed with \"$said\"; no program, no entry of MyC passes"
  cp "$scratch/original" "$tree/$file"
  built "$file mended: the build failed"
done
echo "after each failed build, no program and no passing entry of MyC; each mended build made them again"
