#!/usr/bin/env bash
# What the operator sees of dizivav.exe in a terminal under Wine: the Linux
# build's end-to-end suite (build/) runs the Windows build's program
# (build-windows/) in a pseudo-terminal and reads the screen back through
# libvterm. Further arguments go to ctest. Exits 3 when either build is
# missing, non-zero when a test fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

if [[ ! -x build/tests/e2e/e2e_tests || ! -f build-windows/dizivav.exe ]]; then
  echo "test-wine-screen: needs the Linux build of the tests (scripts/test.sh" \
    "makes one) and the Windows build (scripts/test-windows.sh)" >&2
  exit 3
fi
DIZIVAV_WINDOWS_PROGRAM=$root/build-windows/dizivav.exe \
  DIZIVAV_WINDOWS_HOLD_PEER=$root/build-windows/tests/peer/windows/hold_peer.exe \
  exec bash scripts/ctest-skips.sh --preset default -R '^e2e[.]WineScreen[.]' "$@"
