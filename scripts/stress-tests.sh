#!/usr/bin/env bash
# Runs a built test suite again and again, to show that no test races the
# machine: each run with as many tests at once as there are cores, under
# the load asked for. Stops at the first run that fails.
#
#   scripts/stress-tests.sh [-n RUNS] [-l idle|busy|pinned] [-p PRESET]
#                           [-R REGEX] [-w]
#
#   -n RUNS    how many runs (default 5)
#   -l idle    nothing else runs beside the tests (the default)
#      busy    a spinning process per core runs beside them all along
#      pinned  the tests and all they start run on two cores (taskset -c 0,1)
#   -p PRESET  the test preset: default (build/, the default), asan or
#              windows (build-windows/, under Wine)
#   -R REGEX   only the tests whose names match (ctest -R)
#   -w         after each run, the terminal tests of dizivav.exe under Wine
#              (scripts/test-wine-screen.sh)
#
# The build must be there (scripts/test.sh, or cmake --build --preset ...).
# Prints each run's result and time, then how many runs passed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

runs=5 load=idle preset=default regex='' wine_screen=0
usage() {
  sed -n '/^#   scripts/,/^# Prints/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
while getopts n:l:p:R:w option; do
  case $option in
  n) runs=$OPTARG ;;
  l) load=$OPTARG ;;
  p) preset=$OPTARG ;;
  R) regex=$OPTARG ;;
  w) wine_screen=1 ;;
  *) usage ;;
  esac
done
[[ $runs =~ ^[0-9]+$ ]] || usage
case $load in idle | busy | pinned) ;; *) usage ;; esac
cores=$(nproc)

ctest_args=(--preset "$preset" -j "$cores" --output-on-failure)
[[ -z $regex ]] || ctest_args+=(-R "$regex")
# With -w the terminal tests of dizivav.exe run where they can, after the
# rest; a skip anywhere is named (scripts/ctest-skips.sh).
((wine_screen)) && ctest_args+=(-E '^e2e[.]WineScreen[.]')
wrap=()
[[ $load != pinned ]] || wrap=(taskset -c 0,1)

spinners=()
stop_spinners() {
  ((${#spinners[@]} == 0)) || kill "${spinners[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop_spinners EXIT
if [[ $load == busy ]]; then
  for ((i = 0; i < cores; i++)); do
    bash -c 'while :; do :; done' &
    spinners+=($!)
  done
fi

passed=0
for ((run = 1; run <= runs; run++)); do
  log=$(mktemp)
  start=$(date +%s)
  status=0
  "${wrap[@]}" bash scripts/ctest-skips.sh "${ctest_args[@]}" >"$log" 2>&1 ||
    status=$?
  if ((wine_screen && status == 0)); then
    "${wrap[@]}" bash scripts/test-wine-screen.sh --output-on-failure \
      >>"$log" 2>&1 || status=$?
  fi
  seconds=$(($(date +%s) - start))
  summary=$(grep -E 'tests passed|tests failed' "$log" | paste -sd ';' - || true)
  if ((status != 0)); then
    echo "run $run of $runs ($load, $preset): FAILED after ${seconds} s: $summary"
    grep -E '^\s*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)|not allowed here' "$log" || true
    echo "stress-tests: the log of the failed run is $log" >&2
    echo "stress-tests: $passed of $runs runs passed before one failed"
    exit 1
  fi
  rm -f "$log"
  passed=$((passed + 1))
  echo "run $run of $runs ($load, $preset): passed in ${seconds} s: $summary"
done
echo "stress-tests: $passed of $runs runs passed ($load, $preset, -j $cores)"
