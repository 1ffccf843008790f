#!/usr/bin/env bash
# Builds the tool and the whole test suite with the address and
# undefined-behaviour sanitizers (preset asan) and runs every test; fails
# when a step fails, a test fails or a sanitizer reports anything.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh tool tests
# The tests beside the real DOS emulators too, as scripts/test.sh finds them.
emulators=()
if [[ -d ../shared/emulators || ${DIZIVAV_REQUIRE_EMULATORS:-0} == 1 ]]; then
  entries=$(bash scripts/get-emulators.sh)
  mapfile -t emulators <<<"$entries"
else
  echo "sanitize.sh: no ../shared/emulators beside the repository;" \
    "the tests beside the real DOS emulators are left out" >&2
fi
cmake --preset asan "${emulators[@]}"
cmake --build --preset asan
# dizivav.exe's screen in a terminal is checked by test-windows.sh.
bash scripts/ctest-skips.sh --preset asan -E '^e2e[.]WineScreen[.]'
