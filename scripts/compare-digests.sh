#!/usr/bin/env bash
# Builds the candidates with every compiler Debian 12 packages for Linux x86-64 and compares the
# digests of their code (generated/candidate_digests.h): one target, one machine code, whatever
# the compiler. Prints each build's digests; fails naming each candidate whose digest differs.
# Usage: compare-digests.sh [COMPILER...]   (default: g++-11 g++-12 clang++-14 clang++-15 clang++-16)
set -euo pipefail
cd "$(dirname "$0")/.."
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(g++-11 g++-12 clang++-14 clang++-15 clang++-16)
packages=()
for compiler in "${compilers[@]}"; do
  case "$compiler" in
    g++-*) packages+=("$compiler") ;;
    clang++-*) packages+=("clang-${compiler#clang++-}") ;;
  esac
done
bash scripts/require-packages.sh "${packages[@]}"

reference=""
reference_compiler=""
status=0
for compiler in "${compilers[@]}"; do
  build=build/digests-$compiler
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
    -DSEARCHBENCH_BUILD_TESTS=OFF -DSEARCHBENCH_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target candidate_digests check_candidate_objects >/dev/null
  digests=$(grep -o '{"[^"]*", "[0-9a-f]*"}' "$build/generated/candidate_digests.h" |
    sed 's/{"\([^"]*\)", "\([0-9a-f]*\)"}/\1 \2/')
  echo "== $compiler"
  awk '{ printf "  %-8s %s\n", $1, $2 }' <<<"$digests"
  if [ -z "$reference" ]; then
    reference=$digests
    reference_compiler=$compiler
    continue
  fi
  while read -r label digest; do
    expected=$(awk -v label="$label" '$1 == label { print $2 }' <<<"$reference")
    if [ "$digest" != "$expected" ]; then
      echo "$label: $compiler builds other code than $reference_compiler ($digest, not $expected)" >&2
      status=1
    fi
  done <<<"$digests"
done
[ "$status" -eq 0 ] && echo "the candidates' digests agree across ${compilers[*]}"
exit "$status"
