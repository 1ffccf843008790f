#!/usr/bin/env bash
# Fails when a C++ file of the repository is not laid out as .clang-format
# says, and names each such file with the lines clang-format would change.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh format
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
((${#files[@]} != 0)) || {
  echo "check-format: no C++ files found" >&2
  exit 1
}
clang-format --dry-run -Werror -- "${files[@]}"
echo "check-format: ${#files[@]} files laid out as .clang-format says"
