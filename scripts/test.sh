#!/usr/bin/env bash
# Builds and runs every test: the GCC and Clang builds, the sanitizer build of the ordinary code,
# the installed program, the example routines and the starting files of scripts/new-routine in one
# build (and the examples' step test with Clang), the program and its tests with the other Debian
# compilers and the candidates' digests from all of them (read from those builds: one build per
# compiler), the build settings a user may try, the program built and run with the test libraries
# hidden, the formatting check, the 32-bit x86 Linux build and the Windows builds under Wine. Each
# step prints the seconds it took.
set -euo pipefail
cd "$(dirname "$0")/.."

# SEARCHBENCH_JOBS=N holds the builds and the test runs to N at a time.
if [ -n "${SEARCHBENCH_JOBS:-}" ]; then
  [[ "$SEARCHBENCH_JOBS" =~ ^[1-9][0-9]*$ ]] || {
    echo "test.sh: SEARCHBENCH_JOBS=\"$SEARCHBENCH_JOBS\" is not a whole number from 1" >&2
    exit 64
  }
  export CMAKE_BUILD_PARALLEL_LEVEL=$SEARCHBENCH_JOBS CTEST_PARALLEL_LEVEL=$SEARCHBENCH_JOBS
else
  # Otherwise the tests run two more at a time than there are processors, as Ninja builds: many
  # spend part of their time waiting (on a terminal, a routine's time limit, a child), so that on
  # 2 processors the default build's tests took 15 s this way and 25 s one per processor.
  export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(($(nproc) + 2))}
fi

bash .ci/require-packages.sh cmake ninja-build g++ clang binutils libgtest-dev libgmock-dev \
  libbenchmark-dev clang-format libzydis-dev valgrind python3-jsonschema gnuplot-nox \
  libbenchmark-tools python3-scipy g++-11 clang-15 clang-16 groff-base man-db

# Each step is named as it starts and timed when the next one starts (and at the end), so that a
# slow step shows in the output.
step_name=""
step_started=$SECONDS
all_started=$SECONDS
end_step() {
  [ -z "$step_name" ] || echo "== $step_name (took $((SECONDS - step_started)) s)"
  step_name=""
}
step() {
  end_step
  step_name=$1
  step_started=$SECONDS
  echo "== $1"
}
finish() {
  local status=$?
  end_step
  echo "test.sh: $((SECONDS - all_started)) s in all, exit code $status"
}
trap finish EXIT

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"

# Entries labelled once give the same outcome in every build for this machine's target (the nine's
# machine code is the same in each, as the digests show; the Python tools and pages are the source
# tree's): they run in the default build only. Those labelled per-compiler give the same outcome
# in every build of one compiler: they run once per compiler, so not in GCC's builds after the
# default one. The digests from every compiler are read from the builds below, which also run the
# tests, in place of the default build's entry candidate_digests_from_every_compiler, which would
# build the candidates again.
for preset in default clang sanitize; do
  step "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  case "$preset" in
    default) ctest --preset "$preset" -E candidate_digests_from_every_compiler ;;
    clang) ctest --preset "$preset" -LE once ;;
    *) ctest --preset "$preset" -LE 'once|per-compiler' ;;
  esac
done

# cmake --install of the default build, and the installed program run from another folder.
step "install"
bash .ci/install-check.sh

# The example routines hold their declared properties and instructions with Clang too: the
# placement check, the instruction check and the examples' step tests alone (the nine's step
# counts, the same in every build of one target, are checked in the default build).
step "examples with Clang: the placement check, the instruction check and the step test"
cmake --preset clang -B build/clang-examples -DSEARCHBENCH_EXAMPLES=ON \
  -DSEARCHBENCH_BUILD_BENCH=OFF >/dev/null
cmake --build build/clang-examples --target check_candidate_objects check_candidate_instructions \
  step_counts
ctest --test-dir build/clang-examples -R '^routine_step_counts_' --output-on-failure

# What scripts/new-routine writes passes the tests unchanged, in C++, in assembler and in C, in
# one build with the example routines: the examples preset's, in a copy of the sources.
step "examples and new-routine's three starting files, in a copy of the sources"
bash .ci/new-routine-check.sh

# The program builds and passes its tests with the other compilers Debian packages too: those of
# g++-11, g++-12, clang++-14, clang++-15 and clang++-16 that are not the presets' g++ and clang++
# (GCC 12 and Clang 14 on Debian 12). Optimised as the presets, without their debug information: it
# changes no code, no test reads it, and it is a fifth of the compiling. The first other GCC also
# links with link-time optimisation, so that every test runs once under it (the build settings
# below build the program so with the presets' GCC). The step test is left out: its tool checks
# no routine in these builds (the nine's step counts are the same in every build of one target,
# and are checked in the default one) and is itself checked where it does.
major() { "$1" -dumpversion | cut -d. -f1; }
digest_builds=(build/default build/clang)
lto_taken=no
for compiler in g++-11 g++-12 clang++-14 clang++-15 clang++-16; do
  case "$compiler" in
    g++-*) [ "$(major "$compiler")" != "$(major g++)" ] || continue ;;
    clang++-*) [ "$(major "$compiler")" != "$(major clang++)" ] || continue ;;
  esac
  build=build/full-$compiler
  lto=OFF
  if [ "$lto_taken" = no ] && [[ "$compiler" == g++-* ]]; then
    lto=ON
    lto_taken=yes
  fi
  step "$compiler: the program and its tests$([ "$lto" = OFF ] || echo ", with link-time optimisation")"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$compiler" -DSEARCHBENCH_BUILD_BENCH=OFF \
    -DCMAKE_{C,CXX,ASM}_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DSEARCHBENCH_VALGRIND=OFF \
    -DCMAKE_INTERPROCEDURAL_OPTIMIZATION="$lto" >/dev/null
  cmake --build "$build"
  ctest --test-dir "$build" --output-on-failure -LE once
  digest_builds+=("$build")
done

# One target, one machine code: the candidates' digests from every compiler Debian packages, read
# from the builds above.
step "digests: the candidates built by each compiler"
bash .ci/compare-digests.sh --from "${digest_builds[@]}"

# Settings a user may try: link-time optimisation, the other build types, -O3 -march=native.
step "build settings: the same candidate code and a correct report"
bash .ci/build-settings.sh

step "bare: the run command without GoogleTest and Google Benchmark"
bash .ci/bare-build.sh

step "format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

step "linux-i686"
bash .ci/linux-i686.sh

if [ -f .ci/windows.sh ]; then
  step "windows"
  bash .ci/windows.sh
fi
