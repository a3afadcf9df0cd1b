#!/usr/bin/env bash
# The benchmark program itself in surroundings a user's machine can offer, each of which must end
# in a documented exit code with at most one line on standard error.
# Usage: program_environment.sh CASE PROGRAM [EMULATOR...]
#   reader-gone   the reader of standard output stops after two lines (`| head -2`): exit 141,
#                 nothing on standard error
#   file-size     standard output to a file under a file-size limit (`ulimit -f 1`): exit 2 and
#                 "cannot write the report to standard output: File too large"
#   memory        every address-space limit from the smallest the program starts under up to
#                 one it runs under (`ulimit -v`): a whole report and exit 0, or exit 3 and the
#                 code slot's line, or exit 4 and the line that memory ran out; never a crash
# With an emulator (tools/wine_run.sh PREFIX), the program is run through it.
set -uo pipefail
case_name=$1
program=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "$case_name: $*" >&2
  failures=$((failures + 1))
}

# One line on standard error, exactly as given.
expect_errors() {
  local expected=$1 got
  got=$(tr -d '\r' <"$scratch/errors")
  [ "$got" = "$expected" ] || fail "standard error: \"$got\", expected \"$expected\""
}

run() {
  "$@" "$program" </dev/null
}

case "$case_name" in
  reader-gone)
    run "$@" 2>"$scratch/errors" | head -2 >/dev/null
    status=${PIPESTATUS[0]}
    [ "$status" -eq 141 ] || fail "exit code $status, expected 141"
    expect_errors ""
    ;;
  file-size)
    status=0
    (ulimit -f 1 && run "$@" >"$scratch/report" 2>"$scratch/errors") || status=$?
    [ "$status" -eq 2 ] || fail "exit code $status, expected 2"
    expect_errors "cannot write the report to standard output: File too large"
    ;;
  memory)
    # The smallest limit it starts under at all (the loader itself needs a few MiB), in steps of
    # 64 KiB; then every page from there until a whole report.
    limit=1024
    while :; do
      status=0
      (ulimit -v "$limit" && run "$@" >/dev/null 2>&1) || status=$?
      [ "$status" -ne 127 ] && break
      limit=$((limit + 64))
      [ "$limit" -gt 65536 ] && { fail "does not start under 64 MiB"; break; }
    done
    limit=$((limit - 64))
    outcomes=""
    for ((; limit <= 65536; limit += 4)); do
      status=0
      (ulimit -v "$limit" && run "$@" >"$scratch/report" 2>"$scratch/errors") || status=$?
      errors=$(tr -d '\r' <"$scratch/errors")
      case "$status" in
        127) continue ;;  # refused by the loader, before the program's first instruction
        0)
          grep -q 'Press any key to exit\.\.\.$' "$scratch/report" ||
            fail "ulimit -v $limit: exit 0 without the whole report"
          [ -z "$errors" ] || fail "ulimit -v $limit: exit 0 with \"$errors\""
          break
          ;;
        3)
          [[ "$errors" == "cannot make the code slot executable: "* ]] ||
            fail "ulimit -v $limit: exit 3 with \"$errors\""
          ;;
        4)
          [ "$errors" = "out of memory: the system refused the memory the benchmark needs" ] ||
            fail "ulimit -v $limit: exit 4 with \"$errors\""
          ;;
        *) fail "ulimit -v $limit: exit code $status with \"$errors\"" ;;
      esac
      outcomes="$outcomes $status"
    done
    echo "exit codes on the way to a whole report:$outcomes"
    ;;
  *)
    echo "program_environment.sh: unknown case \"$case_name\"" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]
