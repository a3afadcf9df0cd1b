#!/usr/bin/env bash
# The run command as on a machine with only the compiler, CMake and Ninja: GoogleTest, Google
# Benchmark and the Zydis decoder hidden from CMake. The configure output must name what it left
# out and the packages to install, and the program must build and print its report.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bare
configure_log=$(cmake --preset default -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DSEARCHBENCH_ZYDIS_INCLUDE="$PWD/$build/no-zydis")
echo "$configure_log" | grep -x -- '-- Left out: .*' || {
  echo "bare build: the configure output names nothing that was left out" >&2
  exit 1
}
for package in libgtest-dev libbenchmark-dev libzydis-dev; do
  echo "$configure_log" | grep -q -- "-- Left out: .*install the Debian packages.* $package" || {
    echo "bare build: the configure output does not name $package" >&2
    exit 1
  }
done
cmake --build "$build"
status=0
"$build/harness/searchbench" </dev/null >"$build/report.txt" || status=$?
cat "$build/report.txt"
echo
bash .ci/check-report.sh "$build/report.txt" "$status"
