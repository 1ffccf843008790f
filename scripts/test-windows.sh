#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with the windows preset
# (mingw-w64, output in build-windows/) and runs every test under Wine, in
# the build's own Wine prefix. Exits non-zero when any step or any test
# fails, and when any process of Wine's outlives the tests. Installs the
# packages of the tool and windows purposes first.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh tool windows
cmake --preset windows
cmake --build --preset windows
status=0
ctest --preset windows || status=$?

# The tests' fixture stops the prefix's server and everything it started;
# whatever is left would hold the build's files and pipes.
prefix=$root/build-windows/wine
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
exit "$status"
