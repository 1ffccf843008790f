#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for the given number of
# seconds each (default 60), starting from a copy of its seed corpus in
# fuzz/corpus/<target> (the committed corpus never grows). Fails when a
# target finds a crash; the input that caused it is kept in
# build-fuzz/fuzz-findings/<target>/.
#
#   scripts/fuzz.sh [seconds]
set -euo pipefail

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: scripts/fuzz.sh [seconds]" >&2
  exit 2
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh tool fuzz
cmake --preset fuzz
cmake --build --preset fuzz
build=$root/build-fuzz

work=$(mktemp -d "${TMPDIR:-/tmp}/dizivav-fuzz-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The text-mode target needs inputs longer than the backend's 4096-byte
# pieces to reach their edges.
declare -A extra=([text_read]="-max_len=12000 -len_control=0")

failed=()
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  binary=$build/fuzz/fuzz_$target
  findings=$build/fuzz-findings/$target
  mkdir -p "$work/$target" "$findings"
  cp "$corpus"* "$work/$target/"
  echo "fuzz: $target for ${seconds}s"
  status=0
  # shellcheck disable=SC2086 # the extra options are words on purpose
  "$binary" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" ${extra[$target]:-} "$work/$target" \
    >"$work/$target.log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)' \
    "$work/$target.log" | sed "s/^/fuzz: $target: /" || true
  if ((status != 0)); then
    echo "fuzz: $target FAILED (status $status); its log:" >&2
    tail -n 60 "$work/$target.log" >&2
    echo "fuzz: the input is kept in $findings" >&2
    failed+=("$target")
  fi
done

if ((${#failed[@]} != 0)); then
  echo "fuzz: crashes found by: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no crashes"
