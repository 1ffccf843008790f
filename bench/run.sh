#!/usr/bin/env bash
# Measures the tool on the largest inputs its file format allows, next to a
# yardstick that does what the tool must do for the same promise (the same
# syncs, the backup's new copy and its rename, the unfinished-run mark), a
# floor that does only the data's system calls, and a program that does
# nothing, then runs the hot-path micro-benchmarks. Each run prints its
# conditions first: cores, file system, and whether a dosemu2 lock folder is
# present; the tool is timed both without one and beside one.
#
#   bench/run.sh [BUILD_DIR]
#
# Without BUILD_DIR it configures and builds the preset bench (a Release tree
# in build-bench/);
# with one it builds the targets it needs there (configured with
# -DDIZIVAV_BUILD_BENCH=ON). Environment:
#   DIZIVAV_BENCH_RUNS=9        timed runs per program and input (median kept)
#   DIZIVAV_BENCH_SCRATCH=DIR   where the scratch directory goes (the build
#                               tree otherwise: a private /tmp hides /tmp)
#   DIZIVAV_BENCH_MICRO=0       skip the micro-benchmarks
#   DIZIVAV_BENCH_KEEP=1        keep the scratch directory
#   DIZIVAV_BENCH_SHORT=1       one run each and short micro-benchmarks: shows
#                               that everything works (CI), figures not meant
#
# Every run gets a fresh copy of its inputs and no terminal; its standard
# output goes to a file. Goals are reported, never enforced: the script fails
# only when a program fails or the tool and the yardstick disagree.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
short=${DIZIVAV_BENCH_SHORT:-0}
runs=${DIZIVAV_BENCH_RUNS:-9}
((short)) && runs=1

# The largest run: every record number a text file can hold, every number a
# list line's four positions can name, every number a three-character
# extension can name. The small run shows whether memory grows with them.
large=(32767 9999 999)
small=(100 10 10)

# --- Build ---------------------------------------------------------------

targets=(dizivav bench_measure bench_make_inputs bench_yardstick bench_floor
  bench_bare bench_bare_runtime bench_hot_paths)
source "$here/build-dir.sh"
bench_build run.sh "$root" ${1:+"$1"} -- "${targets[@]}"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

tool=$build/dizivav
bin=$build/bench
measure=$bin/bench_measure

# --- Scratch -------------------------------------------------------------

scratch=$(mktemp -d -p "${DIZIVAV_BENCH_SCRATCH:-$build}" dizivav-bench.XXXXXX)
# Removed at the end unless kept; the micro-benchmarks' directory always.
cleanup=()
if [[ ${DIZIVAV_BENCH_KEEP:-0} == 1 ]]; then
  echo "scratch: $scratch (kept)"
else
  cleanup+=("$scratch")
fi
trap 'rm -rf "${cleanup[@]}"' EXIT

"$bin/bench_make_inputs" "$scratch/large" "${large[@]}"
"$bin/bench_make_inputs" "$scratch/small" "${small[@]}"
replaced_large=$((large[1] + large[2]))

# --- A private /tmp ---------------------------------------------------

source "$here/private-tmp.sh"

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
fs_type=$(stat -f -c %T "$scratch")
conditions() {
  local timed="with /tmp as found (no mount namespace to be had)"
  [[ ${variants[0]} == found ]] ||
    timed="in a private /tmp, empty and holding a dosemu2 lock folder"
  echo "Conditions: $(nproc) cores (${cpu:-unknown CPU}), $(uname -sr)," \
    "load average $(cut -d' ' -f1 /proc/loadavg); scratch on $fs_type;" \
    "a dosemu2 lock folder is $found_folder here; the tool timed" \
    "$timed$( ((short)) && echo "; short mode: figures not meant")"
}
conditions

# A fresh copy of input $1 in $scratch/run, written out to the disk before
# the run starts: the run's own sync must not pay for the copy's pages.
fresh_copy() {
  rm -rf "$scratch/run"
  cp -a "$scratch/$1" "$scratch/run"
  sync
}

# Runs program $1 (tool, tool_tty, yardstick, floor, bare, bare_runtime) on a
# fresh copy of input $2, with /tmp as variant $3 (none when not given) has
# it, and prints bench_measure's line.
run_once() {
  local program=$1 input=$2 variant=${3:-${variants[0]}} command mode=()
  case $program in
  tool) command=("$tool" FRE) ;;
  tool_tty) command=("$tool" FRE) mode=(-t) ;;
  yardstick) command=("$bin/bench_yardstick" FRE) ;;
  floor) command=("$bin/bench_floor" FRE) ;;
  bare) command=("$bin/bench_bare") ;;
  bare_runtime) command=("$bin/bench_bare_runtime") ;;
  esac
  fresh_copy "$input"
  local line
  line=$(DIZIVAV_DRIVE_C=$scratch/run in_tmp "$variant" "$measure" \
    -C "$scratch/run/VRQ/GEN" -o "$scratch/out.txt" -e "$scratch/err.txt" \
    "${mode[@]}" -- "${command[@]}")
  if [[ " $line " != *" status=0 "* ]]; then
    echo "run.sh: $program on the $input input failed: $line" >&2
    cat "$scratch/err.txt" >&2
    exit 1
  fi
  echo "$line"
}

# --- Correctness of the comparison ---------------------------------------

# The yardsticks only count if they do the tool's job: same text file, same
# backup, no copy or mark left.
for program in tool yardstick floor; do
  run_once "$program" large >/dev/null
  mv "$scratch/run" "$scratch/result-$program"
done
for program in tool yardstick floor; do
  if ! cmp -s "$scratch/large/VRQ/GEN/VRQTEXT.FRE" \
    "$scratch/result-$program/VRQ/GEN/VRQTEXT.FR\$"; then
    echo "run.sh: the $program's backup differs from the text file" >&2
    exit 1
  fi
  if [[ -n $(find "$scratch/result-$program/VRQ/GEN" -maxdepth 1 -name '.*' \
    ! -name .) ]]; then
    echo "run.sh: the $program left a hidden file" >&2
    exit 1
  fi
  if [[ $program != tool ]] && ! cmp -s "$scratch/result-tool/VRQ/GEN/VRQTEXT.FRE" \
    "$scratch/result-$program/VRQ/GEN/VRQTEXT.FRE"; then
    echo "run.sh: the tool and the $program leave different text files" >&2
    exit 1
  fi
done
if cmp -s "$scratch/large/VRQ/GEN/VRQTEXT.FRE" \
  "$scratch/result-tool/VRQ/GEN/VRQTEXT.FRE"; then
  echo "run.sh: the tool left the text file unchanged" >&2
  exit 1
fi
rm -rf "$scratch"/result-*

# --- Timing and memory ---------------------------------------------------

results=$scratch/results.txt
: >"$results"
for input in large small; do
  # Interleaved, so that a drift of the machine hits both alike.
  for ((i = 1; i <= runs; ++i)); do
    for variant in "${variants[@]}"; do
      echo "tool@$variant $input $(run_once tool "$input" "$variant")" >>"$results"
    done
    for program in yardstick floor tool_tty; do
      echo "$program $input $(run_once "$program" "$input")" >>"$results"
    done
  done
done
for ((i = 1; i <= runs; ++i)); do
  for program in bare bare_runtime; do
    echo "$program small $(run_once "$program" small)" >>"$results"
  done
done

source "$here/figures.sh"

# --- System calls --------------------------------------------------------

have_strace=0
command -v strace >/dev/null 2>&1 && have_strace=1

# set_command PROGRAM: sets the caller's array command to the command line
# of tool, yardstick or floor.
set_command() {
  case $1 in
  tool) command=("$tool" FRE) ;;
  yardstick) command=("$bin/bench_yardstick" FRE) ;;
  floor) command=("$bin/bench_floor" FRE) ;;
  esac
}

# syscalls PROGRAM: "total text_ops text_reads text_writes text_seeks fsyncs
# renames" for one large run under strace, /tmp as the first variant has it.
# Text-file operations are the reads, writes and seeks on the text file after
# it is opened for update, that is the record work, without the backup
# copy's reads.
syscalls() {
  local program=$1 command
  set_command "$program"
  fresh_copy large
  DIZIVAV_DRIVE_C=$scratch/run in_tmp "${variants[0]}" "$measure" \
    -C "$scratch/run/VRQ/GEN" -o "$scratch/out.txt" -- \
    strace -f -c -o "$scratch/summary-$program.txt" "${command[@]}" >/dev/null
  fresh_copy large
  DIZIVAV_DRIVE_C=$scratch/run in_tmp "${variants[0]}" "$measure" \
    -C "$scratch/run/VRQ/GEN" -o "$scratch/out.txt" -- \
    strace -f -y -o "$scratch/trace-$program.txt" \
    -e trace=openat,read,write,lseek,pread64,pwrite64,readv,writev \
    "${command[@]}" >/dev/null
  local total fsyncs renames
  total=$(awk '$NF == "total" { print $4 }' "$scratch/summary-$program.txt")
  fsyncs=$(awk '$NF == "fsync" || $NF == "fdatasync" { n += $4 } END { print n + 0 }' \
    "$scratch/summary-$program.txt")
  renames=$(awk '$NF ~ /^rename(at2?)?$/ { n += $4 } END { print n + 0 }' \
    "$scratch/summary-$program.txt")
  awk -v total="$total" -v fsyncs="$fsyncs" -v renames="$renames" '
    /openat\(.*"([^"]*\/)?VRQTEXT\.FRE", O_RDWR/ { update = 1; next }
    update && match($0, /(read|write|lseek|pread64|pwrite64|readv|writev)\([0-9]+<[^>]*\/VRQTEXT\.FRE>/) {
      call = substr($0, RSTART, RLENGTH); sub(/\(.*/, "", call)
      if (call ~ /read/) r++; else if (call ~ /write/) w++; else s++
    }
    END { print total, r + w + s, r + 0, w + 0, s + 0, fsyncs, renames }' \
    "$scratch/trace-$program.txt"
}

# instructions PROGRAM: the user-space instructions of one large run, as
# callgrind counts them (the kernel's work is not among them): a figure that
# other work on the machine does not move.
have_valgrind=0
command -v valgrind >/dev/null 2>&1 && have_valgrind=1
instructions() {
  local program=$1 command
  set_command "$program"
  fresh_copy large
  DIZIVAV_DRIVE_C=$scratch/run in_tmp "${variants[0]}" "$measure" \
    -C "$scratch/run/VRQ/GEN" -o "$scratch/out.txt" -e "$scratch/cg.txt" -- \
    valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "${command[@]}" >/dev/null
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$scratch/cg.txt"
}

per_record() { awk -v n="$1" -v d="$replaced_large" 'BEGIN { printf "%.2f", n / d }'; }

# terminal_writes: "console message" for one large run in a terminal: the
# writes to the terminal the console makes (its frames, on /dev/tty) and the
# writes of messages to the standard output, which is that terminal.
terminal_writes() {
  fresh_copy large
  DIZIVAV_DRIVE_C=$scratch/run in_tmp "${variants[0]}" "$measure" \
    -C "$scratch/run/VRQ/GEN" -t -- \
    strace -f -y -o "$scratch/trace-tty.txt" -e trace=write,writev \
    "$tool" FRE >/dev/null
  awk '/write(v)?\([0-9]+<\/dev\/tty>/ { c++ }
       /write(v)?\(1<\/dev\/pts/ { m++ }
       END { print c + 0, m + 0 }' "$scratch/trace-tty.txt"
}

declare -A instr
if ((have_valgrind)); then
  for program in tool yardstick floor; do
    instr[$program]=$(instructions "$program")
  done
fi
if ((have_strace)); then
  read -r tty_console tty_messages < <(terminal_writes)
  declare -A calls
  for program in tool yardstick floor; do
    calls[$program]=$(syscalls "$program")
  done
fi

# --- Report --------------------------------------------------------------

echo
echo "Command: bench/run.sh${1:+ $1}$( ((short)) && echo " (DIZIVAV_BENCH_SHORT=1)")"
conditions
echo "Build: ${build_type:-unset}, the tool, yardstick, floor and bare program" \
  "linked alike; $runs runs each, medians; fresh inputs, no terminal"
echo "Large: ${large[0]} records, ${large[1]} list lines, ${large[2]} files" \
  "($replaced_large records replaced); small: ${small[0]}, ${small[1]}, ${small[2]}"
echo
echo "| Program | Input | Wall ms | CPU ms (user+sys) | Peak RSS KiB |"
echo "|---|---|---:|---:|---:|"
rows=()
for input in large small; do
  for variant in "${variants[@]}"; do rows+=("tool@$variant $input"); done
  rows+=("tool_tty $input" "yardstick $input" "floor $input")
done
rows+=("bare small" "bare_runtime small")
for row in "${rows[@]}"; do
  read -r program input <<<"$row"
  label=$program shown=$input
  case $program in
  tool@*) label="tool, $(variant_label "${program#tool@}")" ;;
  tool_tty) label="tool in a terminal, $(variant_label "${variants[0]}")" ;;
  yardstick) label="yardstick (the same promise)" ;;
  floor) label="floor (the data's calls alone)" ;;
  bare) label="bare (libc only)" shown=- ;;
  bare_runtime) label="bare + shared C++ runtime" shown=- ;;
  esac
  echo "| $label | $shown | $(ms "$(median "$program" wall_s "$input")") |" \
    "$(ms "$(median "$program" cpu_s "$input")") |" \
    "$(median "$program" maxrss_kib "$input") |"
done
echo
echo "Involuntary context switches per large run (median; other work on the" \
  "machine): tool $(median "tool@${variants[0]}" ivcsw large)," \
  "yardstick $(median yardstick ivcsw large)"
if ((have_strace)); then
  echo
  echo "| Program (large) | Syscalls | fsyncs | renames | per replaced record | Text-file read+write+seek per record (r/w/seek) |"
  echo "|---|---:|---:|---:|---:|---:|"
  for program in tool yardstick floor; do
    read -r total ops r w sk fsyncs renames <<<"${calls[$program]}"
    echo "| $program | $total | $fsyncs | $renames | $(per_record "$total") |" \
      "$(per_record "$ops") ($(per_record "$r")/$(per_record "$w")/$(per_record "$sk")) |"
  done
  read -r tool_total tool_ops _ <<<"${calls[tool]}"
else
  echo
  echo "strace not found: system calls not counted"
fi

if ((have_valgrind)); then
  echo
  echo "User-space instructions of one large run (callgrind): tool" \
    "${instr[tool]}, yardstick ${instr[yardstick]}, floor ${instr[floor]}"
fi

# --- Goals ---------------------------------------------------------------

verdict() { if (($1)); then echo met; else echo MISSED; fi; }
ratio=$(pair_ratio "tool@${variants[0]}" yardstick large)
floor_ratio=$(pair_ratio "tool@${variants[0]}" floor large)
rss_large=$(median "tool@${variants[0]}" maxrss_kib large)
rss_small=$(median "tool@${variants[0]}" maxrss_kib small)
rss_bare=$(median bare maxrss_kib small)
growth=$((rss_large - rss_small))
over_bare=$((rss_large - rss_bare))
echo
echo "Goals ($(variant_label "${variants[0]}")):"
echo "  wall time at most 0.95 x the yardstick's (median of the interleaved" \
  "pairs' ratios): ${ratio} x - $(verdict "$(awk -v r="$ratio" 'BEGIN { print (r <= 0.95) }')")"
echo "  against the floor (reported, no goal): ${floor_ratio} x"
if [[ " ${variants[*]} " == *" folder "* ]]; then
  echo "  beside a dosemu2 lock folder: $(pair_ratio tool@folder yardstick large)" \
    "x the yardstick's (reported, no goal)"
fi
tty_ratio=$(pair_ratio tool_tty "tool@${variants[0]}" large)
echo "  largest run in a terminal within 1.5 x the same run without: ${tty_ratio} x -" \
  "$(verdict "$(awk -v r="$tty_ratio" 'BEGIN { print (r <= 1.5) }')")"
if ((have_strace)); then
  per100=$(awk -v n="$tty_console" -v d="${large[1]}" 'BEGIN { printf "%.2f", 100 * n / d }')
  echo "  fewer than 2 console writes to the terminal per 100 list lines: $per100" \
    "($tty_console frames; besides, $tty_messages message writes, one per" \
    "message line) - $(verdict "$(awk -v r="$per100" 'BEGIN { print (r < 2) }')")"
fi
# Flat: the large run, 300 times the input, costs less than 256 KiB more.
echo "  peak memory flat in the input's size: large - small = $growth KiB -" \
  "$(verdict $((growth <= 256)))"
echo "  peak memory within 1536 KiB of the bare program's: +$over_bare KiB -" \
  "$(verdict $((over_bare <= 1536)))"
if ((have_strace)); then
  echo "  at most 1.15 system calls per replaced record: $(per_record "$tool_total") -" \
    "$(verdict "$(awk -v n="$tool_total" -v d="$replaced_large" 'BEGIN { print (n <= 1.15 * d) }')")"
  echo "  at most 2 text-file system calls per replaced record: $(per_record "$tool_ops") -" \
    "$(verdict "$(awk -v n="$tool_ops" -v d="$replaced_large" 'BEGIN { print (n <= 2 * d) }')")"
fi

# --- Hot paths -----------------------------------------------------------

if [[ ${DIZIVAV_BENCH_MICRO:-1} != 0 ]]; then
  echo
  # A tmpfs keeps the disk out of the micro-benchmarks when there is one.
  micro_dir=$scratch
  if [[ -d /dev/shm && $(stat -f -c %T /dev/shm) == tmpfs ]]; then
    micro_dir=$(mktemp -d -p /dev/shm dizivav-hot.XXXXXX)
    cleanup+=("$micro_dir")
  fi
  # Repeated, medians only: a busy machine disturbs single runs.
  micro=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
  ((short)) && micro=(--benchmark_min_time=0.01)
  # /tmp as the tool's first timed runs have it.
  DIZIVAV_BENCH_DIR=$micro_dir in_tmp "${variants[0]}" \
    "$bin/bench_hot_paths" "${micro[@]}" \
    </dev/null | grep -Ev '_(mean|stddev|cv) '
fi
