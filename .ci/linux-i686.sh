#!/usr/bin/env bash
# The 32-bit x86 Linux build (preset linux-i686): installs what it needs, builds it with GCC -m32,
# runs its tests, the step test under Valgrind among them, then runs the benchmark itself with
# standard input from /dev/null and checks its report.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

# GoogleTest is built for i386 from Debian's sources; Valgrind's amd64 package runs 32-bit code;
# the step test decodes with Zydis built for i386, from Debian's i386 architecture.
if [ "$(id -u)" -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
bash .ci/require-packages.sh cmake ninja-build gcc-multilib g++-multilib googletest valgrind \
  libzydis-dev libzydis-dev:i386

build=build/linux-i686
cmake --preset linux-i686 >/dev/null
cmake --build --preset linux-i686
ctest --preset linux-i686 -j "${SEARCHBENCH_JOBS:-${CTEST_PARALLEL_LEVEL:-$(($(nproc) + 2))}}" </dev/null

# The program as a user runs it, with no key to press: the report, then exit code 0.
status=0
"$build/harness/searchbench" </dev/null >"$build/report.txt" || status=$?
cat "$build/report.txt"
echo
bash .ci/check-report.sh "$build/report.txt" "$status"

echo "linux-i686 build and tests took $((SECONDS - started)) s"
