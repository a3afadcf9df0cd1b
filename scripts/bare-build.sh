#!/usr/bin/env bash
# The run command as on a machine with only the compiler, CMake and Ninja: GoogleTest and Google
# Benchmark hidden from CMake. The configure output must name what it left out, and the program
# must build and print its report.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bare
configure_log=$(cmake --preset default -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
echo "$configure_log" | grep -x -- '-- Left out: .*' || {
  echo "bare build: the configure output names nothing that was left out" >&2
  exit 1
}
cmake --build "$build"
status=0
"$build/harness/searchbench" </dev/null >"$build/report.txt" || status=$?
cat "$build/report.txt"
echo
bash scripts/check_report.sh "$build/report.txt" "$status"
