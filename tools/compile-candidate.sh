#!/usr/bin/env bash
# The launcher of every compile of a candidate object: it removes the programs that carry the
# candidates' code, then runs the compile. The build compiles a candidate object only where its
# source or a header it includes changed, which leaves every such program stale; removed first,
# none is left by a compile or a check that then fails to run the routines as they were. The
# build that passes links them again.
# Usage: tools/compile-candidate.sh PROGRAM_LIST COMMAND...   (the programs' paths, one a line)
set -euo pipefail
list=$1
shift
if [ -f "$list" ]; then
  while IFS= read -r program; do
    [ -z "$program" ] || rm -f -- "$program"
  done <"$list"
fi
exec "$@"
