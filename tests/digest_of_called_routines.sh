#!/usr/bin/env bash
# The reference candidate's digest covers the routines it calls where they lie: with them it is
# the build's, without them another; a routine that is in none of the objects fails by name.
# Usage: digest_of_called_routines.sh OBJDUMP BUILT_HEADER -- OBJECT...
set -euo pipefail
objdump=$1 built=$2
shift 3
tool=$(dirname "$0")/../tools/candidate-digests.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
digest_of() { grep -o '{"InstrVdx", "[0-9a-f]*"' "$1" | grep -o '[0-9a-f]\{64\}'; }

bash "$tool" "$objdump" "$scratch/with.h" InstrVdx+ReferenceFind+FastTextLength -- "$@"
bash "$tool" "$objdump" "$scratch/alone.h" InstrVdx -- "$@"
with=$(digest_of "$scratch/with.h") alone=$(digest_of "$scratch/alone.h")
[ "$with" = "$(digest_of "$built")" ] || { echo "not the build's digest: $with" >&2; exit 1; }
[ "$with" != "$alone" ] || { echo "the called routines add nothing to the digest" >&2; exit 1; }
if bash "$tool" "$objdump" "$scratch/bad.h" InstrVdx+NoSuchRoutine -- "$@" 2>"$scratch/err"; then
  echo "a routine in none of the objects was not refused" >&2
  exit 1
fi
grep -q "no code for NoSuchRoutine in the objects (candidate InstrVdx)" "$scratch/err" ||
  { cat "$scratch/err" >&2; exit 1; }
echo "InstrVdx's digest covers ReferenceFind and FastTextLength"
