#!/usr/bin/env bash
# Builds the program with the settings a user or a packager may try and checks that the candidates
# keep their machine code and the report its answers: link-time optimisation, the build types
# Debug and MinSizeRel, and CMAKE_CXX_FLAGS of "-O3 -march=native" (RelWithDebInfo is the default
# preset's, whose build is the reference). Each build passes the placement check, gives the
# candidates the digests of the default build, and prints a report without a false wrong-answer
# mark; the build with link-time optimisation also runs every test but those labelled once and
# per-compiler (the same in every GCC build, run by the default build).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${SEARCHBENCH_JOBS:-${CTEST_PARALLEL_LEVEL:-$(($(nproc) + 2))}}  # as scripts/test.sh

settings=(
  "ipo|-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON"
  "debug|-DCMAKE_BUILD_TYPE=Debug"
  "minsizerel|-DCMAKE_BUILD_TYPE=MinSizeRel"
  "native|-DCMAKE_CXX_FLAGS=-O3 -march=native"
)
end_to_end=ipo

reference=""
reference_name=""
status=0
for entry in "default|RelWithDebInfo" "${settings[@]}"; do
  name=${entry%%|*}
  option=${entry#*|}
  build=build/settings-$name
  echo "== $name ($option)"
  if [ "$name" = default ]; then
    # The default preset's build, which the test command has made already.
    build=build/default
    [ -f "$build/build.ninja" ] || cmake --preset default >/dev/null
    cmake --build "$build" --target check_candidate_objects candidate_digests searchbench
  elif [ "$name" = "$end_to_end" ]; then
    cmake --preset default -B "$build" "$option" >/dev/null
    cmake --build "$build"
    ctest --test-dir "$build" -j "$jobs" --output-on-failure -LE 'once|per-compiler'
  else
    cmake --preset default -B "$build" "$option" -DSEARCHBENCH_BUILD_TESTS=OFF \
      -DSEARCHBENCH_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target check_candidate_objects candidate_digests searchbench
  fi
  code=0
  "$build/harness/searchbench" </dev/null >"$build/report.txt" || code=$?
  bash .ci/check-report.sh "$build/report.txt" "$code"
  digests=$(grep -o '{"[^"]*", "[0-9a-f]*", CodeSource::[A-Za-z]*}' "$build/generated/candidate_digests.h")
  if [ -z "$reference" ]; then
    reference=$digests
    reference_name=$name
  elif [ "$digests" != "$reference" ]; then
    echo "$name: the candidates' digests differ from those of the $reference_name build:" >&2
    diff <(echo "$reference") <(echo "$digests") >&2 || true
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "every setting builds the same candidate code and a correct report"
exit "$status"
