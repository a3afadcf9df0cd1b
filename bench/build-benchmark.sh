# Sourced by the benchmark scripts: build_benchmark BUILD_DIR TARGET configures BUILD_DIR where it
# is missing (with the default preset for build/default), builds TARGET, and ends the script with
# one line where the benchmark could not be built.
build_benchmark() {
  local build=$1 target=$2
  if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$build" = build/default ]; then
      cmake --preset default >/dev/null
    else
      cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
  fi
  cmake --build "$build" --target "$target" >/dev/null
  [ -x "$build/bench/$target" ] || {
    echo "no $build/bench/$target: Google Benchmark (libbenchmark-dev) not found" >&2
    exit 1
  }
}
