#!/usr/bin/env bash
# Measures the tool on the largest inputs its file format allows, next to a
# yardstick that does only the run's unavoidable I/O and a program that does
# nothing, then runs the hot-path micro-benchmarks.
#
#   bench/run.sh [BUILD_DIR]
#
# Without BUILD_DIR it configures and builds the preset bench (a Release tree
# in build-bench/);
# with one it builds the targets it needs there (configured with
# -DDIZIVAV_BUILD_BENCH=ON). Environment:
#   DIZIVAV_BENCH_RUNS=9        timed runs per program and input (median kept)
#   DIZIVAV_BENCH_SCRATCH=DIR   where the scratch directory goes (the system's
#                               temporary directory otherwise)
#   DIZIVAV_BENCH_MICRO=0       skip the micro-benchmarks
#   DIZIVAV_BENCH_KEEP=1        keep the scratch directory
#
# Every run gets a fresh copy of its inputs and no terminal; its standard
# output goes to a file. Goals are reported, never enforced: the script fails
# only when a program fails or the tool and the yardstick disagree.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${DIZIVAV_BENCH_RUNS:-9}

# The largest run: every record number a text file can hold, every number a
# list line's four positions can name, every number a three-character
# extension can name. The small run shows whether memory grows with them.
large=(32767 9999 999)
small=(100 10 10)

# --- Build ---------------------------------------------------------------

targets=(dizivav bench_measure bench_make_inputs bench_yardstick bench_bare
  bench_bare_runtime bench_hot_paths)
if (($# >= 1)); then
  build=$(cd "$1" && pwd)
  if ! grep -q '^DIZIVAV_BUILD_BENCH:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "run.sh: $build is not configured with -DDIZIVAV_BUILD_BENCH=ON" >&2
    exit 1
  fi
else
  build=$root/build-bench
  (cd "$root" && cmake --preset bench >/dev/null)
fi
cmake --build "$build" --target "${targets[@]}" >/dev/null
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

tool=$build/dizivav
bin=$build/bench
measure=$bin/bench_measure

# --- Scratch -------------------------------------------------------------

if [[ -n ${DIZIVAV_BENCH_SCRATCH:-} ]]; then
  scratch=$(mktemp -d -p "$DIZIVAV_BENCH_SCRATCH" dizivav-bench.XXXXXX)
else
  scratch=$(mktemp -d -t dizivav-bench.XXXXXX)
fi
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

# A fresh copy of input $1 in $scratch/run, written out to the disk before
# the run starts: the run's own sync must not pay for the copy's pages.
fresh_copy() {
  rm -rf "$scratch/run"
  cp -a "$scratch/$1" "$scratch/run"
  sync
}

# Runs program $1 (tool, yardstick, bare, bare_runtime) on a fresh copy of
# input $2 and prints bench_measure's line.
run_once() {
  local program=$1 input=$2 command mode=()
  case $program in
  tool) command=("$tool" FRE) ;;
  tool_tty) command=("$tool" FRE) mode=(-t) ;;
  yardstick) command=("$bin/bench_yardstick" FRE) ;;
  bare) command=("$bin/bench_bare") ;;
  bare_runtime) command=("$bin/bench_bare_runtime") ;;
  esac
  fresh_copy "$input"
  local line
  line=$(DIZIVAV_DRIVE_C=$scratch/run "$measure" -C "$scratch/run/VRQ/GEN" \
    -o "$scratch/out.txt" -e "$scratch/err.txt" "${mode[@]}" -- "${command[@]}")
  if [[ " $line " != *" status=0 "* ]]; then
    echo "run.sh: $program on the $input input failed: $line" >&2
    cat "$scratch/err.txt" >&2
    exit 1
  fi
  echo "$line"
}

# --- Correctness of the comparison ---------------------------------------

# The yardstick only counts if it does the tool's job: same text file, same
# backup.
for program in tool yardstick; do
  run_once "$program" large >/dev/null
  mv "$scratch/run" "$scratch/result-$program"
done
for program in tool yardstick; do
  if ! cmp -s "$scratch/large/VRQ/GEN/VRQTEXT.FRE" \
    "$scratch/result-$program/VRQ/GEN/VRQTEXT.FR\$"; then
    echo "run.sh: the $program's backup differs from the text file" >&2
    exit 1
  fi
done
if ! cmp -s "$scratch/result-tool/VRQ/GEN/VRQTEXT.FRE" \
  "$scratch/result-yardstick/VRQ/GEN/VRQTEXT.FRE"; then
  echo "run.sh: the tool and the yardstick leave different text files" >&2
  exit 1
fi
if cmp -s "$scratch/large/VRQ/GEN/VRQTEXT.FRE" \
  "$scratch/result-tool/VRQ/GEN/VRQTEXT.FRE"; then
  echo "run.sh: the tool left the text file unchanged" >&2
  exit 1
fi
rm -rf "$scratch/result-tool" "$scratch/result-yardstick"

# --- Timing and memory ---------------------------------------------------

results=$scratch/results.txt
: >"$results"
for input in large small; do
  # Interleaved, so that a drift of the machine hits both alike.
  for ((i = 1; i <= runs; ++i)); do
    for program in tool yardstick tool_tty; do
      echo "$program $input $(run_once "$program" "$input")" >>"$results"
    done
  done
done
for ((i = 1; i <= runs; ++i)); do
  for program in bare bare_runtime; do
    echo "$program small $(run_once "$program" small)" >>"$results"
  done
done

# median PROGRAM INPUT FIELD: the median of one figure over the runs.
median() {
  awk -v p="$1" -v in_="$2" -v f="$3" '
    $1 == p && $2 == in_ {
      for (i = 3; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
      x[n++] = (f == "cpu_s") ? v["user_s"] + v["sys_s"] : v[f]
    }
    END {
      for (i = 0; i < n; ++i) for (j = i + 1; j < n; ++j)
        if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
      print (n % 2) ? x[(n - 1) / 2] : (x[n / 2 - 1] + x[n / 2]) / 2
    }' "$results"
}

ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }

# --- System calls --------------------------------------------------------

have_strace=0
command -v strace >/dev/null 2>&1 && have_strace=1

# syscalls PROGRAM: "total text_ops text_reads text_writes text_seeks" for
# one large run under strace. Text-file operations are the reads, writes and
# seeks on the text file after it is opened for update, that is the record
# work, without the backup copy's reads.
syscalls() {
  local program=$1 command
  case $program in
  tool) command=("$tool" FRE) ;;
  yardstick) command=("$bin/bench_yardstick" FRE) ;;
  esac
  fresh_copy large
  DIZIVAV_DRIVE_C=$scratch/run "$measure" -C "$scratch/run/VRQ/GEN" \
    -o "$scratch/out.txt" -- strace -f -c -o "$scratch/summary-$program.txt" \
    "${command[@]}" >/dev/null
  fresh_copy large
  DIZIVAV_DRIVE_C=$scratch/run "$measure" -C "$scratch/run/VRQ/GEN" \
    -o "$scratch/out.txt" -- strace -f -y -o "$scratch/trace-$program.txt" \
    -e trace=openat,read,write,lseek,pread64,pwrite64,readv,writev \
    "${command[@]}" >/dev/null
  local total
  total=$(awk '$NF == "total" { print $4 }' "$scratch/summary-$program.txt")
  awk -v total="$total" '
    /openat\(.*"([^"]*\/)?VRQTEXT\.FRE", O_RDWR/ { update = 1; next }
    update && match($0, /(read|write|lseek|pread64|pwrite64|readv|writev)\([0-9]+<[^>]*\/VRQTEXT\.FRE>/) {
      call = substr($0, RSTART, RLENGTH); sub(/\(.*/, "", call)
      if (call ~ /read/) r++; else if (call ~ /write/) w++; else s++
    }
    END { print total, r + w + s, r + 0, w + 0, s + 0 }' \
    "$scratch/trace-$program.txt"
}

per_record() { awk -v n="$1" -v d="$replaced_large" 'BEGIN { printf "%.2f", n / d }'; }

# terminal_writes: "console message" for one large run in a terminal: the
# writes to the terminal the console makes (its frames, on /dev/tty) and the
# writes of messages to the standard output, which is that terminal.
terminal_writes() {
  fresh_copy large
  DIZIVAV_DRIVE_C=$scratch/run "$measure" -C "$scratch/run/VRQ/GEN" -t -- \
    strace -f -y -o "$scratch/trace-tty.txt" -e trace=write,writev \
    "$tool" FRE >/dev/null
  awk '/write(v)?\([0-9]+<\/dev\/tty>/ { c++ }
       /write(v)?\(1<\/dev\/pts/ { m++ }
       END { print c + 0, m + 0 }' "$scratch/trace-tty.txt"
}

if ((have_strace)); then
  read -r tty_console tty_messages < <(terminal_writes)
  read -r tool_total tool_ops tool_r tool_w tool_s < <(syscalls tool)
  read -r yard_total yard_ops yard_r yard_w yard_s < <(syscalls yardstick)
fi

# --- Report --------------------------------------------------------------

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
fs_type=$(stat -f -c %T "$scratch")
echo
echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores, $(uname -sr); scratch on $fs_type"
echo "Build: ${build_type:-unset}; $runs runs each, medians; fresh inputs, no terminal"
echo "Large: ${large[0]} records, ${large[1]} list lines, ${large[2]} files" \
  "($replaced_large records replaced); small: ${small[0]}, ${small[1]}, ${small[2]}"
echo
echo "| Program | Input | Wall ms | CPU ms (user+sys) | Peak RSS KiB |"
echo "|---|---|---:|---:|---:|"
for row in "tool large" "tool_tty large" "yardstick large" "tool small" \
  "tool_tty small" "yardstick small" \
  "bare small" "bare_runtime small"; do
  read -r program input <<<"$row"
  label=$program shown=$input
  case $program in
  tool_tty) label="tool in a terminal" ;;
  bare) label="bare (libc only)" shown=- ;;
  bare_runtime) label="bare + C++ runtime" shown=- ;;
  esac
  echo "| $label | $shown | $(ms "$(median "$program" "$input" wall_s)") |" \
    "$(ms "$(median "$program" "$input" cpu_s)") |" \
    "$(median "$program" "$input" maxrss_kib) |"
done
echo
echo "Involuntary context switches per large run (median; other work on the" \
  "machine): tool $(median tool large ivcsw), yardstick $(median yardstick large ivcsw)"
if ((have_strace)); then
  echo
  echo "| Program (large) | Syscalls | per replaced record | Text-file read+write+seek per record (r/w/seek) |"
  echo "|---|---:|---:|---:|"
  echo "| tool | $tool_total | $(per_record "$tool_total") |" \
    "$(per_record "$tool_ops") ($(per_record "$tool_r")/$(per_record "$tool_w")/$(per_record "$tool_s")) |"
  echo "| yardstick | $yard_total | $(per_record "$yard_total") |" \
    "$(per_record "$yard_ops") ($(per_record "$yard_r")/$(per_record "$yard_w")/$(per_record "$yard_s")) |"
else
  echo
  echo "strace not found: system calls not counted"
fi

# --- Goals ---------------------------------------------------------------

verdict() { if (($1)); then echo met; else echo MISSED; fi; }
tool_wall=$(median tool large wall_s)
yard_wall=$(median yardstick large wall_s)
ratio=$(awk -v a="$tool_wall" -v b="$yard_wall" 'BEGIN { printf "%.2f", a / b }')
rss_large=$(median tool large maxrss_kib)
rss_small=$(median tool small maxrss_kib)
rss_bare=$(median bare small maxrss_kib)
growth=$((rss_large - rss_small))
over_bare=$((rss_large - rss_bare))
echo
echo "Goals:"
echo "  wall time within 1.5 x the yardstick's: ${ratio} x -" \
  "$(verdict "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5) }')")"
# Flat: the large run, 300 times the input, costs less than 256 KiB more.
tty_wall=$(median tool_tty large wall_s)
tty_ratio=$(awk -v a="$tty_wall" -v b="$tool_wall" 'BEGIN { printf "%.2f", a / b }')
echo "  largest run in a terminal within 1.5 x the same run without: ${tty_ratio} x -" \
  "$(verdict "$(awk -v r="$tty_ratio" 'BEGIN { print (r <= 1.5) }')")"
if ((have_strace)); then
  per100=$(awk -v n="$tty_console" -v d="${large[1]}" 'BEGIN { printf "%.2f", 100 * n / d }')
  echo "  fewer than 2 console writes to the terminal per 100 list lines: $per100" \
    "($tty_console frames; besides, $tty_messages message writes, one per" \
    "message line) - $(verdict "$(awk -v r="$per100" 'BEGIN { print (r < 2) }')")"
fi
echo "  peak memory flat in the input's size: large - small = $growth KiB -" \
  "$(verdict $((growth <= 256)))"
echo "  peak memory within 1536 KiB of the bare program's: +$over_bare KiB -" \
  "$(verdict $((over_bare <= 1536)))"
if ((have_strace)); then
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
  DIZIVAV_BENCH_DIR=$micro_dir "$bin/bench_hot_paths" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    </dev/null | grep -Ev '_(mean|stddev|cv) '
fi
