#!/usr/bin/env bash
# Builds the candidates with every compiler Debian 12 packages for Linux x86-64 and compares the
# digests of their code (generated/candidate_digests.h): one target, one machine code, whatever
# the compiler. Prints each build's digests; fails naming each candidate whose digest differs. A
# routine of one's own in C or C++ is the compiler's code, which differs between compilers: it is
# named in one line and not compared.
# With --windows it assembles the candidates for 32-bit and 64-bit Windows with MinGW-w64's GCC
# and with Clang for the same target, and compares those digests the same way.
# With --from it builds nothing of its own: it compares the digests of builds already made, each
# named by its compiler and version; the test command passes its builds of the program and the
# tests, one per compiler, so that no compiler builds the tree twice.
# Usage: .ci/compare-digests.sh [COMPILER...]   (default: g++-11 g++-12 clang++-14 clang++-15 clang++-16)
#        .ci/compare-digests.sh --from BUILD_DIR...
#        .ci/compare-digests.sh --windows
set -euo pipefail
cd "$(dirname "$0")/.."
# The candidates' sources and digest labels (LABEL+CALLED...), from candidates/builtin_routines.def.
definitions='s/^BUILTIN_ROUTINE(\([^,]*\), "\([^"]*\)\.S", [a-z]*, "\([^"]*\)")$/\1 \2 \3/p'
candidate_sources=()
candidate_labels=()
while read -r label source calls; do
  candidate_sources+=("$source")
  candidate_labels+=("$label${calls:++$calls}")
done < <(sed -n "$definitions" candidates/builtin_routines.def)
# The routines the reference candidate calls from their own place, whose bytes its digest covers.
reference_sources=(candidates/reference_find.S text/fast_text_length.S)

# Compares the digest lines of two builds; fails naming each candidate that differs.
compare() {
  local first=$1 second=$2 first_name=$3 second_name=$4 result=0
  while read -r label digest source; do
    [ "$source" = Assembler ] || continue
    expected=$(awk -v label="$label" '$1 == label { print $2 }' <<<"$first")
    if [ "$digest" != "$expected" ]; then
      echo "$label: $second_name builds other code than $first_name ($digest, not $expected)" >&2
      result=1
    fi
  done <<<"$second"
  return "$result"
}

# One line per candidate: its label, its digest and where its bytes come from (Assembler, C, Cxx).
digest_lines() {
  grep -o '{"[^"]*", "[0-9a-f]*", CodeSource::[A-Za-z]*}' "$1" |
    sed 's/{"\([^"]*\)", "\([0-9a-f]*\)", CodeSource::\([A-Za-z]*\)}/\1 \2 \3/'
}

# One line for each routine a compiler made, which the comparison leaves out.
name_compiled() {
  awk '$3 == "C" || $3 == "Cxx" {
         printf "%s: compiled from %s, so its code differs between compilers; not compared\n",
                $1, $3 == "Cxx" ? "C++" : "C"
       }' <<<"$1"
}

if [ "${1:-}" = "--windows" ]; then
  bash .ci/require-packages.sh clang g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  status=0
  for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
    clang_triple=${triple/mingw32/windows-gnu}
    declare -A lines=()
    for assembler in "$triple-g++-posix" "clang++ --target=$clang_triple"; do
      name=${assembler%% *}
      out=build/digests-windows/$triple/${name//+/x}
      mkdir -p "$out"
      objects=()
      for source in "${candidate_sources[@]}"; do
        $assembler -I. -c "candidates/$source.S" -o "$out/$source.o"
        objects+=("$out/$source.o")
      done
      for source in "${reference_sources[@]}"; do
        object=$out/$(basename "$source" .S).o
        $assembler -I. -c "$source" -o "$object"
        objects+=("$object")
      done
      tools/candidate-digests.sh "$triple-objdump" "$out/candidate_digests.h" \
        "${candidate_labels[@]}" -- "${objects[@]}"
      lines[$name]=$(digest_lines "$out/candidate_digests.h")
      echo "== $triple, $name"
      awk '{ printf "  %-8s %s\n", $1, $2 }' <<<"${lines[$name]}"
    done
    compare "${lines[$triple-g++-posix]}" "${lines[clang++]}" "$triple-g++-posix" \
      "clang++ --target=$clang_triple" || status=1
    unset lines
  done
  [ "$status" -eq 0 ] && echo "the candidates' digests agree across both assemblers of each Windows target"
  exit "$status"
fi

# Compares the digests of each build directory with those of the first.
compare_builds() {
  local reference="" reference_name="" status=0 build compiler version name digests
  for build in "$@"; do
    [ -f "$build/CMakeCache.txt" ] || { echo "compare-digests: $build is no configured build" >&2; return 1; }
    # Only the candidates' objects; in a build already made this builds nothing.
    cmake --build "$build" --target candidate_digests check_candidate_objects >/dev/null
    compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
    version=$(sed -n 's/^set(CMAKE_CXX_COMPILER_VERSION "\(.*\)")$/\1/p' \
      "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -1)
    name="$(basename "$compiler") $version ($build)"
    digests=$(digest_lines "$build/generated/candidate_digests.h")
    echo "== $name"
    awk '{ printf "  %-8s %s\n", $1, $2 }' <<<"$digests"
    if [ -z "$reference" ]; then
      reference=$digests
      reference_name=$name
      name_compiled "$digests"
      continue
    fi
    compare "$reference" "$digests" "$reference_name" "$name" || status=1
  done
  return "$status"
}

if [ "${1:-}" = "--from" ]; then
  shift
  [ $# -ge 2 ] || { echo "usage: $0 --from BUILD_DIR BUILD_DIR..." >&2; exit 2; }
  status=0
  compare_builds "$@" || status=1
  [ "$status" -eq 0 ] && echo "the candidates' digests agree across the $# builds"
  exit "$status"
fi

compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(g++-11 g++-12 clang++-14 clang++-15 clang++-16)
packages=()
for compiler in "${compilers[@]}"; do
  case "$compiler" in
    g++-*) packages+=("$compiler") ;;
    clang++-*) packages+=("clang-${compiler#clang++-}") ;;
  esac
done
bash .ci/require-packages.sh "${packages[@]}"

builds=()
for compiler in "${compilers[@]}"; do
  build=build/digests-$compiler
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
    -DSEARCHBENCH_BUILD_TESTS=OFF -DSEARCHBENCH_BUILD_BENCH=OFF >/dev/null
  builds+=("$build")
done
status=0
compare_builds "${builds[@]}" || status=1
[ "$status" -eq 0 ] && echo "the candidates' digests agree across ${compilers[*]}"
exit "$status"
