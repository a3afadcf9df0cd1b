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
#   help-size     --help to a file under a file-size limit: exit 2 and the reason
#   record-swapped the record's name made a link to the corpus, or a second name of it, while the
#                 run measures: the corpus stays as it was; a link is replaced by the record, a
#                 second name is refused (exit 2, one line)
#   record-interrupted a signal while the record is written: nothing left beside the record
#   record-kept   an existing record keeps its mode when replaced; one the user may not write is
#                 refused (exit 2, one line) and stays as it was
#   record-long-name a record whose name is as long as the system allows: written
#   file-names    a line end and ESC in the names of the corpus and the record: shown escaped,
#                 each message one line
#   corpus-unsized a /proc file, whose size reads 0, as the corpus: read to its end
#   corpus-short  a file with fewer bytes than its size (a /sys file), as a corpus cut short while
#                 it is read: refused with one line, the built-in text stands in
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
# Under Wine a file-size limit is one the Windows program cannot be told of: it says what it saw.
too_large="File too large"
under_wine=false
if [ ${#emulator[@]} -gt 0 ] && [[ "${emulator[0]}" == *wine-run.sh ]]; then
  under_wine=true
  too_large="only part of it could be written (a full disk or a file-size limit)"
  # A Wine server started under the limit would not survive it: one is kept running meanwhile.
  run_with --version >/dev/null 2>&1
  WINEPREFIX=$(realpath -m "${emulator[1]}") wineserver -p 60 2>/dev/null || true
fi
# Runs the program in the background, its report into $scratch/report, and waits until the
# report has begun: the command line has been taken and the run measures. Sets $pid to the
# process group (the emulator's too).
start_run() {
  : >"$scratch/report"
  setsid "${emulator[@]}" "$program" "$@" </dev/null >"$scratch/report" 2>"$scratch/errors" &
  pid=$!
  for _ in $(seq 1 600); do
    [ -s "$scratch/report" ] && return 0
    sleep 0.05
  done
  fail "the run did not begin"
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
    expect_errors "cannot write the report to standard output: $too_large"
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
    expect_errors "cannot write the record to $scratch/r.json: $too_large"
    cmp -s "$scratch/r.json" "$scratch/earlier.json" || fail "the earlier record was changed"
    left=$(ls -A "$scratch" | grep -v -x -e r.json -e earlier.json -e errors)
    [ -z "$left" ] || fail "left behind: $left"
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
  help-size)
    status=0
    (ulimit -f 1 && run_with --help >"$scratch/help" 2>"$scratch/errors") || status=$?
    [ "$status" -eq 2 ] || fail "exit code $status, expected 2"
    expect_errors "cannot write the help to standard output: $too_large"
    ;;
  record-swapped)
    # The name is looked at when the run starts, and again when the record is renamed into place.
    for swap in link second-name; do
      printf 'corpus\n' >"$scratch/c.inc"
      rm -f "$scratch/r.json"
      start_run --corpus "$scratch/c.inc" --only OVH --repetitions 300 --json "$scratch/r.json"
      if [ "$swap" = link ]; then
        ln -s "$scratch/c.inc" "$scratch/r.json"
      else
        ln "$scratch/c.inc" "$scratch/r.json"
      fi
      status=0
      wait "$pid" || status=$?
      [ "$(cat "$scratch/c.inc")" = corpus ] || fail "$swap: the corpus was changed"
      # Wine shows the program a link as the file it names, so there it is refused as a second
      # name is; elsewhere a link is replaced, never followed.
      if [ "$swap" = link ] && ! $under_wine; then
        [ "$status" -eq 0 ] || fail "$swap: exit code $status, expected 0"
        [ ! -L "$scratch/r.json" ] && grep -q '"benchmarks"' "$scratch/r.json" ||
          fail "$swap: the link was not replaced by the record"
        expect_errors ""
      else
        [ "$status" -eq 2 ] || fail "$swap: exit code $status, expected 2"
        expect_errors "cannot write the record to $scratch/r.json: it is now the corpus"
      fi
      left=$(ls -A "$scratch" | grep -v -x -e r.json -e c.inc -e report -e errors)
      [ -z "$left" ] || fail "$swap: left behind: $left"
    done
    ;;
  record-interrupted)
    # A record of megabytes, so that its write lasts long enough to be caught: the signal comes
    # as soon as a file other than the record holds bytes in its folder.
    # On a busy machine the watcher may not run while the write lasts: a run whose write it
    # missed is made again, a few times.
    mkdir "$scratch/out"
    shopt -s nullglob dotglob
    seen=""
    attempt=0
    while [ -z "$seen" ] && [ "$attempt" -lt 5 ]; do
      attempt=$((attempt + 1))
      rm -f "$scratch"/out/*
      start_run --only OVH --repetitions 1000 --json "$scratch/out/r.json"
      for ((spins = 0; spins < 20000000; ++spins)); do
        # Once the write has begun: the file holds bytes.
        for entry in "$scratch"/out/*; do
          [ "$entry" = "$scratch/out/r.json" ] || [ ! -s "$entry" ] || seen=$entry
        done
        [ -n "$seen" ] && break
        kill -0 "$pid" 2>/dev/null || break
      done
      [ -n "$seen" ] || wait "$pid"
    done
    [ -n "$seen" ] || fail "the record's write was not seen in $attempt runs"
    kill -TERM -- "-$pid" 2>/dev/null
    wait "$pid"
    # Under Wine its server closes the program's files, and so removes the one marked for
    # deletion, after the program ended: a moment later, or a few on a busy machine.
    for _ in $(seq 1 50); do
      left=$(ls -A "$scratch/out" | grep -v -x r.json)
      [ -z "$left" ] && break
      sleep 0.1
    done
    [ -z "$left" ] || fail "left behind: $left"
    if [ -e "$scratch/out/r.json" ]; then
      tail -c 3 "$scratch/out/r.json" | grep -q '}' || fail "a part of a record"
    fi
    shopt -u nullglob dotglob
    ;;
  record-kept)
    run_with --only OVH --json "$scratch/r.json" >/dev/null 2>&1 || fail "the first record"
    if ! $under_wine; then  # Wine makes a file's mode from the umask
      chmod 640 "$scratch/r.json"
      run_with --only OVH --json "$scratch/r.json" >/dev/null 2>&1 || fail "the second record"
      [ "$(stat -c %a "$scratch/r.json")" = 640 ] ||
        fail "the replaced record's mode is $(stat -c %a "$scratch/r.json"), not 640"
    fi
    # Not writable by the user who runs the program; root may write anything, so the program is
    # run as nobody there, in a folder nobody may write.
    as=()
    if [ "$(id -u)" -eq 0 ] && ! $under_wine; then
      as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
      chmod 777 "$scratch"
      chown nobody "$scratch/r.json"
    fi
    chmod 444 "$scratch/r.json"
    cp "$scratch/r.json" "$scratch/earlier.json"
    status=0
    "${as[@]}" "${emulator[@]}" "$program" --only OVH --json "$scratch/r.json" </dev/null \
      >/dev/null 2>"$scratch/errors" || status=$?
    [ "$status" -eq 2 ] || fail "exit code $status, expected 2"
    reason="Permission denied"
    $under_wine && reason="it is read-only"
    expect_errors "cannot write the record to $scratch/r.json: $reason"
    cmp -s "$scratch/r.json" "$scratch/earlier.json" || fail "the record was changed"
    [ "$(stat -c %a "$scratch/r.json")" = 444 ] || fail "the record's mode was changed"
    ;;
  record-long-name)
    name=$(printf 'r%.0s' $(seq 1 "$(getconf NAME_MAX "$scratch")"))
    status=0
    run_with --only OVH --json "$scratch/$name" >/dev/null 2>"$scratch/errors" || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    expect_errors ""
    grep -q '"benchmarks"' "$scratch/$name" || fail "no record"
    ;;
  file-names)
    odd=$'a\nb\e[31mc'
    shown='a\nb\x1b[31mc'
    status=0
    run_with --only OVH --corpus "$scratch/$odd.inc" --json "$scratch/no/$odd.json" \
      >/dev/null 2>"$scratch/errors" || status=$?
    [ "$status" -eq 2 ] || fail "exit code $status, expected 2"
    lines=$(tr -d '\r' <"$scratch/errors")
    [ "$(printf '%s\n' "$lines" | wc -l)" -eq 2 ] || fail "not two lines: $lines"
    # Windows' reason for such a name is its own.
    printf '%s\n' "$lines" | grep -q -F -e "cannot load the corpus $scratch/$shown.inc: " ||
      fail "the corpus's line: $lines"
    printf '%s\n' "$lines" | grep -q -e "; the built-in text stands in$" ||
      fail "the corpus's line: $lines"
    printf '%s\n' "$lines" | grep -q -F -e "cannot write the record to $scratch/no/$shown.json: " ||
      fail "the record's line: $lines"
    ;;
  corpus-unsized)
    status=0
    run_with --only OVH --corpus /proc/version >"$scratch/report" 2>"$scratch/errors" || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    expect_errors ""
    bytes=$(wc -c </proc/version)
    grep -q -x "File    	$bytes" <(tr -d '\r' <"$scratch/report") ||
      fail "the File case's text is not /proc/version's $bytes bytes: $(grep File "$scratch/report")"
    ;;
  corpus-short)
    short=/sys/devices/system/cpu/online
    [ -r "$short" ] && [ "$(stat -c %s "$short")" -gt "$(wc -c <"$short")" ] || {
      echo "corpus-short: skipped: no /sys file here reads shorter than its size"
      exit 77
    }
    status=0
    run_with --only OVH --corpus "$short" >"$scratch/report" 2>"$scratch/errors" || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
    expect_errors "cannot load the corpus $short: it changed while it was read (fewer bytes than its size); the built-in text stands in"
    grep -q -x "File    	100" <(tr -d '\r' <"$scratch/report") || fail "the built-in text did not stand in"
    ;;
  *)
    echo "program_environment.sh: unknown case \"$case_name\"" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]
