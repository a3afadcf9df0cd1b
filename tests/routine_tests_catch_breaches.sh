#!/usr/bin/env bash
# A routine of one's own that breaks a calling rule, faults or hangs fails every one of its own
# test entries (`ctest -L routine:LABEL`) within 30 s, each with the report's line for the breach,
# and no entry dies of a signal or waits for CTest's limit. In a copy of the sources with the
# contract fixtures as routines of one's own, the tests and the companion are built and each
# fixture's entries run alone.
# Usage: routine_tests_catch_breaches.sh SOURCE_DIR SCRATCH_DIR CXX_COMPILER [TOOLCHAIN [PREFIX]]
# A toolchain file of cmake/ builds the copy for its target: 32-bit x86 Linux, or Windows, whose
# entries run under Wine in the prefix PREFIX.
set -euo pipefail
source_dir=$1 scratch=$2 compiler=$3 toolchain=${4:-} prefix=${5:-}
tree=$scratch/tree
build=$scratch/build
failures=0
fail() {
  echo "routine tests catch breaches: $*" >&2
  failures=$((failures + 1))
}

source "$(dirname "$0")/copy_sources.sh"
copy_sources "$source_dir" "$tree"
cp "$source_dir"/tests/contract_fixtures/*.S "$tree/candidates/extra/"

# Debug, the build type quickest to compile: the routines' code is the same in every build type.
target=(-DCMAKE_CXX_COMPILER="$compiler")
[ -z "$toolchain" ] || target=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSEARCHBENCH_BUILD_BENCH=OFF)
[ -z "$prefix" ] || target+=(-DSEARCHBENCH_WINEPREFIX="$prefix")
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${target[@]}" \
  >"$scratch/configure.txt" 2>&1 || {
  cat "$scratch/configure.txt" >&2
  fail "the copy with the fixtures as routines of one's own does not configure"
  exit 1
}
programs=(searchbench_tests)
[ -n "$toolchain" ] || programs+=(searchbench_companion)
cmake --build "$build" --target "${programs[@]}" >"$scratch/build.txt" 2>&1 || {
  tail -30 "$scratch/build.txt" >&2
  fail "the copy with the fixtures as routines of one's own does not build"
  exit 1
}

# Each fixture, and a piece of the report's line for its breach (an extended regular expression).
# The register marks are the checking call's.
case "$toolchain" in
  *x86_64*) bits=64 windows=true ;;
  *i686*) bits=32 windows=false; [[ "$toolchain" == *mingw* ]] && windows=true ;;
  *) bits=64 windows=false ;;
esac
if [ "$bits" = 32 ]; then
  kept=(
    "AbiRbx|AbiRbx broke the calling rules on .*: ebx was 0x11111, is 0x0"
    "AbiRbp|AbiRbp broke the calling rules on .*: ebp was 0x22222, is 0x0"
    "AbiR12|AbiR12 broke the calling rules on .*: esi was 0x33333, is 0x0; edi was 0x44444, is 0x0"
    "AbiRsi|AbiRsi broke the calling rules on .*: esi was 0x33333, is 0x0; edi was 0x44444, is 0x0"
  )
else
  kept=(
    "AbiRbx|AbiRbx broke the calling rules on .*: rbx was 0x5a5a5a5a00011111, is 0x0"
    "AbiRbp|AbiRbp broke the calling rules on .*: rbp was 0x5a5a5a5a00022222, is 0x0"
    "AbiR12|AbiR12 broke the calling rules on .*r14 was 0x5a5a5a5a00077777, is 0x0"
  )
  # Windows keeps rsi, rdi and xmm6 to xmm15 for the caller; System V does not.
  ! $windows ||
    kept+=("AbiRsi|AbiRsi broke the calling rules on .*: rsi was 0x5a5a5a5a00033333, is 0x0")
fi
breakpoint="SIGTRAP \(breakpoint or trace trap\)"
! $windows || breakpoint="EXCEPTION_BREAKPOINT \(breakpoint\)"
breaches=(
  "${kept[@]}"
  "AbiStd|AbiStd broke the calling rules on .*: the direction flag left set"
  "AbiRound|AbiRound broke the calling rules on .*: the MXCSR controls were 0x1f80, are 0x7f80"
  "AbiUnmsk|AbiUnmsk broke the calling rules on .*: the MXCSR controls were 0x1f80, are 0x0"
  "AbiX87|AbiX87 broke the calling rules on .*: the x87 control word was 0x[0-9a-f]+, is 0x[0-9a-f]+"
  "AbiStack|AbiStack broke the calling rules on .*: the stack pointer left 8 bytes low"
  "AbiStkHi|AbiStkHi broke the calling rules on .*: the stack pointer left 8 bytes high"
  "Hang|Hang hung on .*: still running after 2\.00 s, the time allowed \(--time-limit\)"
  "Hang2nd|Hang2nd hung on .*still running after 2\.00 s, the time allowed \(--time-limit\)"
  "WriteTxt|WriteTxt faulted on .*, a write to 0x[0-9a-f]+ \(in the main text\)"
  "NullRead|NullRead faulted on .*, a read of 0x0 \(near address 0: a null pointer\)"
  "Trap|Trap faulted on .*: $breakpoint"
)
# The entries every routine of one's own has: the bench's three, the far slot, the saved registers
# and, where the companion is built, its check.
entries=$((5 + ${#programs[@]} - 1))
# A routine that sets only the MXCSR's exception flags breaks no rule: its entries all pass.
status=0
ctest --test-dir "$build" -L "^routine:MxcsrFlg\$" -j "$entries" >"$scratch/MxcsrFlg.txt" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] && grep -q "100% tests passed, 0 tests failed out of $entries" "$scratch/MxcsrFlg.txt" ||
  fail "MxcsrFlg, which breaks no rule: $(grep 'tests passed' "$scratch/MxcsrFlg.txt")"

for breach in "${breaches[@]}"; do
  label=${breach%%|*} line=${breach#*|}
  started=$SECONDS
  status=0
  ctest --test-dir "$build" -L "^routine:$label\$" --output-on-failure -j "$entries" \
    >"$scratch/$label.txt" 2>&1 || status=$?
  took=$((SECONDS - started))
  out="$scratch/$label.txt"
  ran=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$out" || true)
  passed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#.* Passed' "$out" || true)
  # Entries whose output (which follows each entry's result line) lacks the line.
  silent=$(LINE=$line awk '
    / *[0-9]+\/[0-9]+ Test +#/ { if (name != "" && !seen) print name; name = $4; seen = 0; next }
    $0 ~ ENVIRON["LINE"] { seen = 1 }
    END { if (name != "" && !seen) print name }' "$out")
  [ "$ran" -eq "$entries" ] || fail "$label: $ran entries ran, not $entries"
  [ "$status" -ne 0 ] && [ "$passed" -eq 0 ] || fail "$label: $passed of its entries passed"
  [ -z "$silent" ] || fail "$label: without the report's line (/$line/): $silent"
  ! grep -qE '\*\*\*(Exception|Timeout)|Child aborted|Subprocess aborted' "$out" ||
    fail "$label: an entry died or ran into CTest's limit: $(grep -E '\*\*\*(Exception|Timeout)' "$out" | head -1)"
  [ "$took" -le 30 ] || fail "$label: its entries took $took s"
  [ "$failures" -eq 0 ] || { sed 's/^/  | /' "$out" | head -60 >&2; exit 1; }
  echo "$label: $ran entries failed in $took s, each with the report's line"
done
