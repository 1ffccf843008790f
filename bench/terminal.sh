#!/usr/bin/env bash
# Times the tool in a terminal multiplexer's window of 80 x 25 against the
# same run in the same window with its standard output sent to a file: what
# drawing the messages on a terminal costs the run.
#
#   bench/terminal.sh [BUILD_DIR]
#
# Three inputs: a language directory of 100,000 files (one message line
# each), one of 100,000 files of which 96,000 have no DOS name ("Not
# processed" lines), and the largest run of the usual shape (32767 records,
# 9999 list lines, 999 files); each in the window as it is, in the window
# with TERM=dumb (no cursor addressing: messages as to a character device),
# and to a file. Without BUILD_DIR it configures and builds the preset bench
# (build-bench/). Environment:
#   DIZIVAV_BENCH_RUNS=11       timed runs per input and output (median kept)
#   DIZIVAV_BENCH_SCRATCH=DIR   where the scratch directory goes
#   DIZIVAV_BENCH_TOOL=PATH     the program to time (the build's otherwise)
#   DIZIVAV_BENCH_INPUTS="..."  which inputs (language unnamed largest)
#
# Needs tmux (scripts/install-deps.sh bench). Each run gets a fresh copy of
# its input and a tmux server of its own; the time is taken inside the
# window, around the tool alone.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${DIZIVAV_BENCH_RUNS:-11}

command -v tmux >/dev/null || {
  echo "terminal.sh: needs tmux (scripts/install-deps.sh bench)" >&2
  exit 1
}

if (($# >= 1)); then
  build=$(cd "$1" && pwd)
else
  build=$root/build-bench
  (cd "$root" && cmake --preset bench >/dev/null)
fi
cmake --build "$build" --target dizivav bench_make_inputs >/dev/null
tool=${DIZIVAV_BENCH_TOOL:-$build/dizivav}
make_inputs=$build/bench/bench_make_inputs

if [[ -n ${DIZIVAV_BENCH_SCRATCH:-} ]]; then
  scratch=$(mktemp -d -p "$DIZIVAV_BENCH_SCRATCH" dizivav-term.XXXXXX)
else
  scratch=$(mktemp -d -t dizivav-term.XXXXXX)
fi
socket=dizivav-bench-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT

# The usual shape at its largest; and a directory of 100,000 files whose
# extensions run through the records 1 to 999, with no list file.
inputs=${DIZIVAV_BENCH_INPUTS:-language unnamed largest}
wanted() { [[ " $inputs " == *" $1 "* ]]; }
if wanted largest; then
  "$make_inputs" "$scratch/largest" 32767 9999 999
fi
if wanted language; then
  "$make_inputs" "$scratch/language" 32767 0 1
  rm -f "$scratch/language/VRQ/GEN/VRQLST.FRE" "$scratch/language/VRQ/GEN/FRE/"*
  (cd "$scratch/language/VRQ/GEN/FRE" &&
    for ((n = 0; n < 100000; ++n)); do
      : >"F$n.$((n % 999 + 1))"
    done)
fi
if wanted unnamed; then
  "$make_inputs" "$scratch/unnamed" 32767 0 1
  rm -f "$scratch/unnamed/VRQ/GEN/VRQLST.FRE" "$scratch/unnamed/VRQ/GEN/FRE/"*
  (cd "$scratch/unnamed/VRQ/GEN/FRE" &&
    for ((n = 0; n < 100000; ++n)); do
      if ((n % 25 == 0)); then
        : >"F$n.$((n % 999 + 1))"
      else
        : >"prompt-$n.txt"
      fi
    done)
fi

# run INPUT OUTPUT: one run in a fresh 80 x 25 window, its standard output
# the window (tty), the window with TERM=dumb (dumb) or a file (file);
# prints the seconds it took.
run() {
  local input=$1 output=$2 redirect="" term=""
  rm -rf "$scratch/run"
  cp -a "$scratch/$input" "$scratch/run"
  sync
  [[ $output == file ]] && redirect=">'$scratch/out.txt'"
  [[ $output == dumb ]] && term="TERM=dumb"
  cat >"$scratch/run.sh" <<EOF
cd '$scratch/run/VRQ/GEN'
start=\$(date +%s%N)
$term DIZIVAV_DRIVE_C='$scratch/run' '$tool' FRE $redirect
status=\$?
end=\$(date +%s%N)
echo "\$status \$(((end - start) / 1000))" >'$scratch/time.txt'
tmux -L '$socket' wait-for -S done
EOF
  rm -f "$scratch/time.txt"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "bash '$scratch/run.sh'"
  tmux -L "$socket" wait-for done
  local status micros
  read -r status micros <"$scratch/time.txt"
  if [[ $status != 0 ]]; then
    echo "terminal.sh: the run on $input ($output) ended with $status" >&2
    exit 1
  fi
  awk -v us="$micros" 'BEGIN { printf "%.4f\n", us / 1e6 }'
}

median() { sort -g | awk '{ x[n++] = $1 } END { print x[int(n / 2)] }'; }
# The ratios of two files' lines, one pair a line.
ratios() { paste "$1" "$2" | awk '{ printf "%.4f\n", $1 / $2 }'; }

lock_folder=absent
[[ -e /tmp/dosemu2_$(id -u) ]] && lock_folder=present
echo "Conditions: $(nproc) cores, $(uname -sr); scratch on" \
  "$(stat -f -c %T "$scratch"); a dosemu2 lock folder is $lock_folder" \
  "(bench/run.sh times the tool with and without one); load:" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
echo "tool: $tool; $runs runs each, medians"
echo "ratios: the median over the interleaved rounds of each round's ratio"
printf '%-10s %8s %8s %8s %9s %10s\n' input tty_s dumb_s file_s tty/file \
  dumb/file
for input in $inputs; do
  : >"$scratch/tty.txt"
  : >"$scratch/dumb.txt"
  : >"$scratch/file.txt"
  run "$input" tty >/dev/null # warm-up
  # Interleaved, so that a drift of the machine hits all alike.
  for ((i = 1; i <= runs; ++i)); do
    run "$input" tty >>"$scratch/tty.txt"
    run "$input" dumb >>"$scratch/dumb.txt"
    run "$input" file >>"$scratch/file.txt"
  done
  printf '%-10s %8s %8s %8s %9.2f %10.2f\n' "$input" \
    "$(median <"$scratch/tty.txt")" "$(median <"$scratch/dumb.txt")" \
    "$(median <"$scratch/file.txt")" \
    "$(ratios "$scratch/tty.txt" "$scratch/file.txt" | median)" \
    "$(ratios "$scratch/dumb.txt" "$scratch/file.txt" | median)"
done
