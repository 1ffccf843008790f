#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with the windows preset
# (mingw-w64, output in build-windows/) and runs every test under Wine, in
# the build's own Wine prefix; then, with the Linux build's end-to-end suite
# (build/, when there), reads dizivav.exe's screen in a terminal under Wine.
# Exits non-zero when any step or any test fails, and when any process of
# Wine's outlives the tests. Installs the packages of the tool and windows
# purposes first.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh tool windows
cmake --preset windows
cmake --build --preset windows
status=0
bash scripts/ctest-skips.sh --preset windows || status=$?

# What the operator sees of dizivav.exe in a terminal under Wine, with the
# Linux build's end-to-end suite (scripts/test.sh builds it first).
if [[ -x build/tests/e2e/e2e_tests ]]; then
  bash scripts/test-wine-screen.sh || status=$?
else
  echo "test-windows: no Linux build of the tests (scripts/test.sh makes" \
    "one), so dizivav.exe's screen in a terminal is not checked" >&2
fi

# The tests stop each prefix's server and everything it started; whatever
# is left would hold the build's files and pipes.
for prefix in "$root/build-windows/wine" "$root/build/wine"; do
  left=()
  for environ in /proc/[0-9]*/environ; do
    if grep -qzx "WINEPREFIX=$prefix" "$environ" 2>/dev/null; then
      pid=${environ#/proc/}
      left+=("${pid%/environ}")
    fi
  done
  if ((${#left[@]} != 0)); then
    echo "test-windows: Wine processes outlived the tests: ${left[*]}" >&2
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    status=1
  fi
done
exit "$status"
