#!/usr/bin/env bash
# Compiler launcher: compiles the named sources with Clang instead of the project's compiler, with
# the same options, and everything else with the project's compiler unchanged.
# Usage: tools/compile-with-clang.sh CLANG SOURCE,SOURCE... CLANG_OPTION... -- COMPILER ARGUMENT...
set -euo pipefail
clang=$1
sources=$2
shift 2
clang_options=()
while [ "$1" != "--" ]; do
  clang_options+=("$1")
  shift
done
shift
compiler=$1
shift

source=""
previous=""
for argument in "$@"; do
  [ "$previous" = "-c" ] && source=$argument
  previous=$argument
done
case ",$sources," in
  *",$(basename "$source"),"*) ;;
  *) exec "$compiler" "$@" ;;
esac

# Options of GCC's own optimisations that Clang does not know, and the stack-clash probes, which
# Clang does not make for Windows (whose stacks are probed by calls of their own).
arguments=()
for argument in "$@"; do
  case "$argument" in
    -fno-reorder-blocks-and-partition | -fno-ipa-icf | -fno-tree-loop-distribute-patterns | \
      -fno-optimize-strlen | -fno-stack-clash-protection) ;;
    *) arguments+=("$argument") ;;
  esac
done
exec "$clang" "${clang_options[@]}" "${arguments[@]}"
