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
#   record-full   the record to a full file system (a tmpfs of its own, where one can be
#                 mounted): exit 2 with the system's reason, and the earlier record as it was
#   record-size   the record under a file-size limit: exit 2, "File too large", no SIGXFSZ, and the
#                 earlier record as it was
#   record-target a corpus, a FIFO, a folder, a device and standard output as the record: each
#                 refused before anything is measured (exit 64, one line, nothing on stdout)
#   help-full     --help and --version to a full device: exit 2 and the reason
# With an emulator (tools/wine-run.sh PREFIX), the program is run through it.
set -uo pipefail
case_name=$1
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
MaxFailures=3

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
emulator=("$@")
# The program with arguments, through the emulator where there is one.
run_with() {
  "${emulator[@]}" "$program" "$@" </dev/null
}

# Whether the program, run again under address-space limit $1, crashes in the dynamic loader
# before the loader hands control to it: 32-bit x86 Linux's ld.so does under a few limits just
# above those it refuses (exit 127), while it maps the C library. Its log says when it hands over.
crashed_in_loader() {
  rm -f "$scratch"/loader.*
  (ulimit -v "$1" && LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/loader" "$program" </dev/null \
    >/dev/null 2>&1)
  [ $? -eq 139 ] && ! cat "$scratch"/loader.* 2>/dev/null | grep -q 'transferring control'
}

case "$case_name" in
  reader-gone)
    # The reader is gone only if it ran before the program wrote the rest: held up on a busy
    # machine, it lets the short run write its whole report and end with 0. Such a run is tried
    # again, up to five times in all.
    for try in 1 2 3 4 5; do
      run "$@" 2>"$scratch/errors" | head -2 >/dev/null
      status=${PIPESTATUS[0]}
      [ "$status" -eq 0 ] || break
    done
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
    # A few failures tell the fault; each further limit would take a run of its own.
    for ((; limit <= 65536 && failures < MaxFailures; limit += 4)); do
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
        139) crashed_in_loader "$limit" && continue ;&  # else a crash of the program's own
        *) fail "ulimit -v $limit: exit code $status with \"$errors\"" ;;
      esac
      outcomes="$outcomes $status"
    done
    echo "exit codes on the way to a whole report:$outcomes"
    ;;
  record-full)
    # A file system of its own: a tmpfs, mounted where the user may, else in a namespace of its
    # own; skipped where neither is allowed.
    mkdir "$scratch/disk"
    status=77
    for how in "" "unshare -rm" "unshare -m"; do
      status=0
      $how bash "$0" record-full-inside "$program" "$scratch/disk" "${emulator[@]}" 2>&1 ||
        status=$?
      [ "$status" -ne 77 ] && break
    done
    if [ "$status" -eq 77 ]; then
      echo "record-full: skipped: no tmpfs can be mounted here"
      exit 77
    fi
    [ "$status" -eq 0 ] || fail "on a full file system"
    ;;
  record-full-inside)
    disk=${emulator[0]}
    emulator=("${emulator[@]:1}")
    mount -t tmpfs -o size=4m tmpfs "$disk" 2>/dev/null || exit 77
    trap 'umount "$disk"; rm -rf "$scratch"' EXIT
    run_with --only OVH --json "$disk/r.json" >/dev/null 2>&1 || fail "the first record"
    cp "$disk/r.json" "$scratch/earlier.json"
    dd if=/dev/zero of="$disk/filler" bs=1k count=100000 2>/dev/null
    status=0
    run_with --only OVH --repetitions 3 --json "$disk/r.json" >/dev/null 2>"$scratch/errors" ||
      status=$?
    [ "$status" -eq 2 ] || fail "exit code $status, expected 2"
    expect_errors "cannot write the record to $disk/r.json: No space left on device"
    cmp -s "$disk/r.json" "$scratch/earlier.json" || fail "the earlier record was changed"
    left=$(ls -A "$disk" | grep -v -x -e r.json -e filler)
    [ -z "$left" ] || fail "left behind: $left"
    ;;
  record-size)
    run_with --only OVH --json "$scratch/r.json" >/dev/null 2>&1 || fail "the first record"
    cp "$scratch/r.json" "$scratch/earlier.json"
    status=0
    (ulimit -f 4 && run_with --only OVH --repetitions 3 --json "$scratch/r.json" >/dev/null \
      2>"$scratch/errors") || status=$?
    [ "$status" -eq 2 ] || fail "exit code $status, expected 2"
    expect_errors "cannot write the record to $scratch/r.json: File too large"
    cmp -s "$scratch/r.json" "$scratch/earlier.json" || fail "the earlier record was changed"
    ;;
  record-target)
    echo corpus >"$scratch/c.inc"
    mkfifo "$scratch/fifo"
    mkdir "$scratch/folder"
    for target in "corpus:$scratch/c.inc" "FIFO:$scratch/fifo" "folder:$scratch/folder" \
      "device:/dev/null" "the report's standard output:/dev/stdout"; do
      kind=${target%%:*} path=${target#*:}
      status=0
      run_with --corpus "$scratch/c.inc" --json "$path" >"$scratch/report" 2>"$scratch/errors" ||
        status=$?
      [ "$status" -eq 64 ] || fail "$kind: exit code $status, expected 64"
      [ ! -s "$scratch/report" ] || fail "$kind: something on standard output"
      grep -qx "searchbench: --json: $path is $( [ "$kind" = device ] || [ "$kind" = folder ] || [ "$kind" = FIFO ] && echo "a $kind" || echo "$kind" | sed 's/^corpus$/the corpus/'); the record is written to a regular file; usage: .*" "$scratch/errors" ||
        fail "$kind: standard error: $(cat "$scratch/errors")"
    done
    [ "$(cat "$scratch/c.inc")" = corpus ] || fail "the corpus was changed"
    ;;
  help-full)
    for option in --help --version; do
      status=0
      "${emulator[@]}" "$program" "$option" >/dev/full 2>"$scratch/errors" || status=$?
      [ "$status" -eq 2 ] || fail "$option: exit code $status, expected 2"
      what=${option#--}
      expect_errors "cannot write the $what to standard output: No space left on device"
    done
    ;;
  *)
    echo "program_environment.sh: unknown case \"$case_name\"" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]
