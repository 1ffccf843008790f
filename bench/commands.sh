#!/usr/bin/env bash
# Measures the commands beside the run on the largest input, each next to
# the plainest program that does the same I/O: --export, --check and --diff
# next to iconv reading the text file and writing it out converted, and
# --restore next to dd writing the backup over the text file in place and
# syncing it.
#
#   bench/commands.sh [BUILD_DIR]
#
# Without BUILD_DIR it configures and builds the preset bench (a Release
# tree in build-bench/); with one it builds the targets it needs there
# (configured with -DDIZIVAV_BUILD_BENCH=ON). Environment:
#   DIZIVAV_BENCH_RUNS=9        timed runs per program (median kept)
#   DIZIVAV_BENCH_SCRATCH=DIR   where the scratch directory goes (the build
#                               tree otherwise: a private /tmp hides /tmp)
#   DIZIVAV_BENCH_TOOL=PATH     the program to time (the build's otherwise)
#
# Every run gets a fresh copy of its input, no terminal, its standard output
# to a file, and a private /tmp of its own, empty (the figures against the
# yardsticks); the tool's commands are timed beside a dosemu2 lock folder as
# well, and that reported apart. Goals are reported, never enforced: the
# script fails only when a program fails.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${DIZIVAV_BENCH_RUNS:-9}
# The input of bench/run.sh's large run: every record a text file can hold,
# 9999 list lines, 999 language files.
large=(32767 9999 999)

targets=(dizivav bench_measure bench_make_inputs)
source "$here/build-dir.sh"
bench_build commands.sh "$root" ${1:+"$1"} -- "${targets[@]}"
tool=${DIZIVAV_BENCH_TOOL:-$build/dizivav}
measure=$build/bench/bench_measure
for program in iconv dd; do
  command -v "$program" >/dev/null || {
    echo "commands.sh: $program is needed" >&2
    exit 1
  }
done

scratch=$(mktemp -d -p "${DIZIVAV_BENCH_SCRATCH:-$build}" dizivav-commands.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
source "$here/private-tmp.sh"

"$build/bench/bench_make_inputs" "$scratch/large" "${large[@]}"
gen=VRQ/GEN
# The restore's input: the tree after a run, whose backup holds the text
# file as it was, so that the restore writes back every record the run
# changed.
cp -a "$scratch/large" "$scratch/restore"
(cd "$scratch/restore/$gen" &&
  DIZIVAV_DRIVE_C=$scratch/restore in_tmp "${variants[0]}" "$tool" FRE >/dev/null)

fresh_copy() {
  rm -rf "$scratch/run"
  cp -a "$scratch/$1" "$scratch/run"
  sync
}

# run_once NAME [VARIANT]: one timed run of the program NAME on a fresh
# input, with /tmp as VARIANT (the first otherwise) has it.
run_once() {
  local name=$1 variant=${2:-${variants[0]}} input=large command
  case $name in
  iconv) command=(iconv -f CP437 -t UTF-8 VRQTEXT.FRE) ;;
  export) command=("$tool" --export FRE) ;;
  check) command=("$tool" --check FRE) ;;
  diff) command=("$tool" --diff FRE) ;;
  dd)
    input=restore
    command=(dd 'if=VRQTEXT.FR$' of=VRQTEXT.FRE bs=64k conv=notrunc,fsync)
    ;;
  restore)
    input=restore
    command=("$tool" --restore FRE)
    ;;
  esac
  fresh_copy "$input"
  local line
  line=$(DIZIVAV_DRIVE_C=$scratch/run in_tmp "$variant" "$measure" -C "$scratch/run/$gen" \
    -o "$scratch/out.txt" -e "$scratch/err.txt" -- "${command[@]}")
  # The commands' findings are statuses of their own: 3, 10 and 11.
  if [[ ! " $line " =~ \ status=(0|3|10|11)\  ]]; then
    echo "commands.sh: $name failed: $line" >&2
    cat "$scratch/err.txt" >&2
    exit 1
  fi
  if [[ $name == restore || $name == dd ]] &&
    ! cmp -s "$scratch/run/$gen/VRQTEXT.FRE" "$scratch/run/$gen/VRQTEXT.FR\$"; then
    echo "commands.sh: $name left the text file unlike its backup" >&2
    exit 1
  fi
  echo "$name $line"
}

programs=(iconv export check diff dd restore)
results=$scratch/results.txt
# Interleaved, so that a drift of the machine hits all alike.
for ((i = 0; i < runs; ++i)); do
  for name in "${programs[@]}"; do
    run_once "$name" >>"$results"
    if [[ $name != iconv && $name != dd && ${variants[0]} == none ]]; then
      run_once "$name" folder | sed 's/^[a-z]*/&@folder/' >>"$results"
    fi
  done
done

source "$here/figures.sh"

cpu_name=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "Command: bench/commands.sh${1:+ $1}"
echo "Conditions: $(nproc) cores (${cpu_name:-unknown CPU}), $(uname -sr)," \
  "load average $(cut -d' ' -f1 /proc/loadavg); scratch on" \
  "$(stat -f -c %T "$scratch"); a dosemu2 lock folder is $found_folder here;" \
  "timed with $(variant_label "${variants[0]}")"
echo "Large input (${large[*]}); $runs interleaved runs each, medians; no terminal"
echo
echo "| Program | Wall ms | CPU ms | Peak RSS KiB | Wall / yardstick | Goal |"
echo "|---|---:|---:|---:|---:|---|"
row() {
  local name=$1 yardstick=$2 goal=$3
  local against="" shown_goal=""
  if [[ $name != "$yardstick" ]]; then
    against="$(pair_ratio "$name" "$yardstick") x"
    shown_goal="$goal x $yardstick"
  fi
  echo "| $name | $(ms "$(median "$name" wall_s)") |" \
    "$(ms "$(median "$name" cpu_s)") | $(median "$name" maxrss_kib) |" \
    "$against | $shown_goal |"
}
row iconv iconv ""
row export iconv 1.5
row check iconv 1.5
row diff iconv 1.5
row dd dd ""
row restore dd 3

if [[ ${variants[0]} == none ]]; then
  echo
  echo "Beside a dosemu2 lock folder (its share protocol; no goal here):"
  echo
  echo "| Command | Wall ms | CPU ms | Wall / the same without the folder |"
  echo "|---|---:|---:|---:|"
  for name in export check diff restore; do
    echo "| $name | $(ms "$(median "$name@folder" wall_s)") |" \
      "$(ms "$(median "$name@folder" cpu_s)") |" \
      "$(pair_ratio "$name@folder" "$name") x |"
  done
fi
