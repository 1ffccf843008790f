#!/usr/bin/env bash
# Builds the tool and its tests with the default preset and runs every test,
# those beside the real DOS emulators included (scripts/get-emulators.sh);
# then cross-builds the Windows program and runs its tests under Wine
# (scripts/test-windows.sh). Exits non-zero when any step or any test fails.
# Installs the packages of every purpose first, as CI does.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
# The real DOS emulators, made ready once per machine outside the clone.
# Without their sources beside the repository the tests beside them are left
# out, unless DIZIVAV_REQUIRE_EMULATORS=1 (as CI sets) makes that a failure.
emulators=()
if [[ -d ../shared/emulators || ${DIZIVAV_REQUIRE_EMULATORS:-0} == 1 ]]; then
  entries=$(bash scripts/get-emulators.sh)
  mapfile -t emulators <<<"$entries"
else
  echo "test.sh: no ../shared/emulators beside the repository;" \
    "the tests beside the real DOS emulators are left out" >&2
fi
cmake --preset default "${emulators[@]}"
cmake --build --preset default
# dizivav.exe's screen in a terminal is checked by test-windows.sh.
bash scripts/ctest-skips.sh --preset default -E '^e2e[.]WineScreen[.]'
bash scripts/test-windows.sh
