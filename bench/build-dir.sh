# Sourced by the benchmark scripts: sets `build` to the build folder the
# script was given (which must be configured for the benchmarks) or to the
# preset bench's, and builds the targets named.
#
#   bench_build SCRIPT ROOT [BUILD_DIR] -- TARGET...
bench_build() {
  local script=$1 root=$2
  shift 2
  if [[ $1 != -- ]]; then
    build=$(cd "$1" && pwd)
    shift
    if ! grep -q '^DIZIVAV_BUILD_BENCH:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
      echo "$script: $build is not configured with -DDIZIVAV_BUILD_BENCH=ON" >&2
      exit 1
    fi
  else
    build=$root/build-bench
    (cd "$root" && cmake --preset bench >/dev/null)
  fi
  shift
  cmake --build "$build" --target "$@" >/dev/null
}
