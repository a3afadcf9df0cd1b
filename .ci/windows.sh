#!/usr/bin/env bash
# CI for the Windows builds: cross-builds the 32-bit x86 and the x86-64 executables with
# MinGW-w64 with the example routines in, runs the whole test suite under Wine, then runs the
# benchmark itself under Wine with standard input from /dev/null and checks its report; a
# configuration without GoogleTest's sources leaves the tests out.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

# Wine's 32-bit part comes from Debian's i386 architecture.
if [ "$(id -u)" -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt-get update -qq
fi
# GoogleTest is built for the target from Debian's sources; Clang compiles the 64-bit candidates
# that address data (cmake/toolchain-mingw-x86_64.cmake).
bash .ci/require-packages.sh cmake ninja-build clang googletest \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32 wine64 libzydis-dev

jobs=${SEARCHBENCH_JOBS:-${CTEST_PARALLEL_LEVEL:-$(($(nproc) + 2))}}  # as scripts/test.sh
# One Wine prefix for both targets: making one takes a while.
prefix=$PWD/build/wineprefix
for preset in windows-i686 windows-x64; do
  # The preset's build with the example routines in: the whole suite under Wine, their entries
  # among the nine's, and their placement and instruction checks with this toolchain.
  echo "== $preset, with the example routines"
  build=build/$preset-examples
  cmake --preset "$preset" -B "$build" -DSEARCHBENCH_EXAMPLES=ON \
    -DSEARCHBENCH_WINEPREFIX="$prefix" >/dev/null
  cmake --build "$build"  # the placement and instruction checks and the digests are in `all`
  ctest --test-dir "$build" --output-on-failure -j "$jobs" </dev/null

  # The program as a user runs it, with no key to press: the report, then exit code 0.
  status=0
  tools/wine-run.sh "$prefix" "$build/harness/searchbench.exe" </dev/null \
    >"$build/report.txt" || status=$?
  cat "$build/report.txt"
  echo
  bash .ci/check-report.sh "$build/report.txt" "$status"

  # On a machine without GoogleTest's sources the configuration leaves the tests out and names
  # the package; the program's build is the one above (.ci/bare-build.sh builds it so on Linux).
  echo "== $preset, without GoogleTest's sources: the configuration"
  scratch=build/$preset-no-googletest
  configure_log=$(cmake --preset "$preset" -B "$scratch" \
    -DSEARCHBENCH_GOOGLETEST_SOURCE="$PWD/$scratch/no-googletest")
  echo "$configure_log" | grep -x -- '-- Left out: .*the tests (GoogleTest not found).* googletest.*' || {
    echo "windows: without GoogleTest's sources the configure output does not leave out the tests and name googletest" >&2
    exit 1
  }
done
# One target, one machine code: the candidates assembled by MinGW-w64's GCC and by Clang.
echo "== windows digests: both assemblers of each target"
bash .ci/compare-digests.sh --windows

echo "windows builds and tests took $((SECONDS - started)) s"
