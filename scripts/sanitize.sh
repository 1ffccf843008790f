#!/usr/bin/env bash
# Builds the tool and the whole test suite with the address and
# undefined-behaviour sanitizers (preset asan) and runs every test; fails
# when a step fails, a test fails or a sanitizer reports anything.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh tool tests
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
