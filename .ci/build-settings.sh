#!/usr/bin/env bash
# Builds the program with the settings a user or a packager may try and checks that the candidates
# keep their machine code and the report its answers: link-time optimisation, the build types
# Debug and MinSizeRel, and CMAKE_CXX_FLAGS of "-O3 -march=native" (RelWithDebInfo is the default
# preset's, whose build is the reference). Each build passes the placement check, gives the
# candidates the digests of the default build, and prints a report without a false wrong-answer
# mark. Debug is the sanitize preset's build, which the test command has made and tested already
# (Debug, with the sanitizers on the ordinary code, not on the candidates). Every test runs under
# link-time optimisation in the test command's build with the first other GCC.
set -euo pipefail
cd "$(dirname "$0")/.."

settings=(
  "ipo|-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON"
  "debug|the sanitize preset"
  "minsizerel|-DCMAKE_BUILD_TYPE=MinSizeRel"
  "native|-DCMAKE_CXX_FLAGS=-O3 -march=native"
)

reference=""
reference_name=""
status=0
for entry in "default|RelWithDebInfo" "${settings[@]}"; do
  name=${entry%%|*}
  option=${entry#*|}
  build=build/settings-$name
  echo "== $name ($option)"
  if [ "$name" = default ] || [ "$name" = debug ]; then
    # The presets' builds, which the test command has made already.
    preset=$([ "$name" = default ] && echo default || echo sanitize)
    build=build/$preset
    [ -f "$build/build.ninja" ] || cmake --preset "$preset" >/dev/null
    cmake --build "$build" --target check_candidate_objects candidate_digests searchbench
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
