#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for the given number of
# seconds each (default 60). A target's corpus is build-fuzz/fuzz-corpus/
# <target>: its named seeds, written from fuzz/seeds/<target>.txt at every
# run (fuzz/README.md has the format), and whatever inputs earlier runs of
# this build tree added there. Fails when a target finds a crash; the input
# that caused it is kept in build-fuzz/fuzz-findings/<target>/.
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

work=$(mktemp -d "${TMPDIR:-/tmp}/dizivav-fuzz-logs.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Writes each seed of a seed list ("name: bytes" lines, # for comments) to
# a file of its name in a directory: the bytes as printf's %b takes them,
# with {N:text} standing for N times text.
write_seeds() {
  local list=$1 directory=$2 line name bytes count unit repeated i
  local -A seen=()
  while IFS= read -r line || [[ -n $line ]]; do
    [[ -z $line || $line == '#'* ]] && continue
    if ! [[ $line =~ ^([a-z0-9-]+):\ (.*)$ ]]; then
      echo "fuzz: $list: not a seed: $line" >&2
      return 1
    fi
    name=${BASH_REMATCH[1]}
    bytes=${BASH_REMATCH[2]}
    if [[ -v seen[$name] ]]; then
      echo "fuzz: $list: two seeds named $name" >&2
      return 1
    fi
    seen[$name]=1
    while [[ $bytes =~ ^([^{]*)\{([0-9]+):([^}]*)\}(.*)$ ]]; do
      count=${BASH_REMATCH[2]}
      unit=${BASH_REMATCH[3]}
      repeated=
      for ((i = 0; i < count; i++)); do repeated+=$unit; done
      bytes=${BASH_REMATCH[1]}$repeated${BASH_REMATCH[4]}
    done
    printf '%b' "$bytes" >"$directory/$name"
  done <"$list"
}

# The text-mode target needs inputs longer than the backend's 4096-byte
# pieces to reach their edges.
declare -A extra=([text_read]="-max_len=12000 -len_control=0")

# Every target built is fuzzed, and each has its named seeds: one without a
# seed list, or a seed list without its target, fails the run.
failed=()
for seeds in fuzz/seeds/*.txt; do
  target=$(basename "$seeds" .txt)
  if [[ ! -x $build/fuzz/fuzz_$target ]]; then
    echo "fuzz: $seeds names no built target fuzz_$target" >&2
    failed+=("$target")
  fi
done
for binary in "$build"/fuzz/fuzz_*; do
  [[ -f $binary && -x $binary ]] || continue
  target=${binary##*/fuzz_}
  seeds=fuzz/seeds/$target.txt
  if [[ ! -f $seeds ]]; then
    echo "fuzz: fuzz_$target has no seed list $seeds (fuzz/README.md)" >&2
    failed+=("$target")
    continue
  fi
  corpus=$build/fuzz-corpus/$target
  findings=$build/fuzz-findings/$target
  mkdir -p "$corpus" "$findings"
  write_seeds "$seeds" "$corpus"
  echo "fuzz: $target for ${seconds}s"
  status=0
  # shellcheck disable=SC2086 # the extra options are words on purpose
  "$binary" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" ${extra[$target]:-} "$corpus" \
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
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no crashes"
