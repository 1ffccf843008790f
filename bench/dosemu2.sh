#!/usr/bin/env bash
# What taking part in dosemu2's share modes costs a run: the same run with
# and without a dosemu2 lock folder, side by side.
#
#   bench/dosemu2.sh [BUILD_DIR]
#
# BUILD_DIR as for run.sh (the preset bench otherwise). Needs root and
# unshare(1): every run has a /tmp of its own (a mount namespace in which a
# scratch folder is bound over /tmp), so that the machine's real lock folder,
# which dosemu2 and other runs use, is never touched. The scratch folder is
# on the file system of DIZIVAV_BENCH_SCRATCH (the build tree otherwise):
# point it at the file system of the machine's /tmp to measure the cost
# there. Environment:
#   DIZIVAV_BENCH_RUNS=15       timed runs per case (median kept)
#   DIZIVAV_BENCH_SCRATCH=DIR   where the scratch folder goes
#   DIZIVAV_BENCH_OTHER=PROGRAM another build of the tool (say, of the main
#                               branch), timed in the same rounds, for a
#                               before and after
#
# Goals are reported, never enforced.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${DIZIVAV_BENCH_RUNS:-15}
small=(100 10 10)
large=(32767 9999 999)

if [[ $(id -u) != 0 ]] || ! command -v unshare >/dev/null; then
  echo "dosemu2.sh: needs root and unshare(1) for a /tmp of its own" >&2
  exit 1
fi

targets=(dizivav bench_measure bench_make_inputs)
if (($# >= 1)); then
  build=$(cd "$1" && pwd)
else
  build=$root/build-bench
  (cd "$root" && cmake --preset bench >/dev/null)
fi
cmake --build "$build" --target "${targets[@]}" >/dev/null
tool=$build/dizivav
bin=$build/bench

other=${DIZIVAV_BENCH_OTHER:-}
if [[ -n $other ]]; then other=$(realpath "$other"); fi
scratch=$(mktemp -d -p "${DIZIVAV_BENCH_SCRATCH:-$build}" dizivav-dosemu2.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
"$bin/bench_make_inputs" "$scratch/small" "${small[@]}"
"$bin/bench_make_inputs" "$scratch/large" "${large[@]}"
mkdir "$scratch/tmp"

# Inside the namespace: each case's runs, interleaved, one bench_measure
# line each, prefixed with the case.
inside=$(
  cat <<'INSIDE'
set -euo pipefail
scratch=$1 tool=$2 bin=$3 runs=$4 other=$5
mount --bind "$scratch/tmp" /tmp
folder=/tmp/dosemu2_$(id -u)
once() { # INPUT FOLDER(0|1) PROGRAM LABEL
  rm -rf "$scratch/run" "$folder"
  cp -a "$scratch/$1" "$scratch/run"
  if (($2)); then mkdir -m 755 "$folder"; fi
  sync
  echo "$4$1 $2 $(DIZIVAV_DRIVE_C=$scratch/run "$bin/bench_measure" \
    -C "$scratch/run/VRQ/GEN" -o "$scratch/out.txt" -e "$scratch/err.txt" \
    -- "$3" FRE)"
}
for ((i = 1; i <= runs; ++i)); do
  for input in small large; do
    once "$input" 0 "$tool" ""
    once "$input" 1 "$tool" ""
    if [[ -n $other ]]; then
      once "$input" 0 "$other" other-
      once "$input" 1 "$other" other-
    fi
  done
done
if command -v strace >/dev/null; then
  for f in 0 1; do
    rm -rf "$scratch/run" "$folder"
    cp -a "$scratch/small" "$scratch/run"
    if ((f)); then mkdir -m 755 "$folder"; fi
    (cd "$scratch/run/VRQ/GEN" && DIZIVAV_DRIVE_C=$scratch/run \
      strace -f -c -o "$scratch/strace-$f.txt" "$tool" FRE >/dev/null)
    echo "syscalls $f $(awk '$NF == "total" { print $4 }' "$scratch/strace-$f.txt")"
  done
  # The lock directories it takes: each is made as <name>.XXXXXX.
  rm -rf "$scratch/run" "$folder"
  cp -a "$scratch/small" "$scratch/run"
  mkdir -m 755 "$folder"
  (cd "$scratch/run/VRQ/GEN" && DIZIVAV_DRIVE_C=$scratch/run \
    strace -f -e trace=mkdirat -o "$scratch/mkdirat.txt" "$tool" FRE >/dev/null)
  echo "lockdirs $(grep -cE 'mkdirat\([0-9]+, "[^"]*\.[A-Za-z0-9]{6}",' "$scratch/mkdirat.txt")"
fi
INSIDE
)
results=$scratch/results.txt
unshare -m bash -c "$inside" inside "$scratch" "$tool" "$bin" "$runs" "$other" \
  >"$results"
if grep -Ev '^(syscalls|lockdirs)' "$results" | grep -Eqv ' status=0$'; then
  echo "dosemu2.sh: a run failed:" >&2
  grep -Ev '^(syscalls|lockdirs)' "$results" | grep -Ev ' status=0$' >&2
  exit 1
fi

median() { # INPUT FOLDER
  awk -v in_="$1" -v f="$2" '
    $1 == in_ && $2 == f {
      for (i = 3; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == "wall_s") x[n++] = kv[2] }
    }
    END {
      for (i = 0; i < n; ++i) for (j = i + 1; j < n; ++j)
        if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
      printf "%.2f", 1000 * ((n % 2) ? x[(n - 1) / 2] : (x[n / 2 - 1] + x[n / 2]) / 2)
    }' "$results"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Scratch (and the run's /tmp) on $(stat -f -c %T "$scratch"); $runs runs each, medians;" \
  "load average $(cut -d' ' -f1 /proc/loadavg) at the end"
if [[ -n $other ]]; then echo "other-: $other, in the same rounds"; fi
echo
echo "| Run | Without a lock folder, ms | With one, ms | Ratio |"
echo "|---|---:|---:|---:|"
inputs=(small large)
if [[ -n $other ]]; then inputs+=(other-small other-large); fi
for input in "${inputs[@]}"; do
  without=$(median "$input" 0) with=$(median "$input" 1)
  echo "| $input | $without | $with | $(ratio "$with" "$without") x |"
done
if grep -q '^syscalls' "$results"; then
  read -r _ _ calls0 < <(grep '^syscalls 0' "$results")
  read -r _ _ calls1 < <(grep '^syscalls 1' "$results")
  echo
  echo "System calls of the small run: $calls0 without, $calls1 with"
fi
if grep -q '^lockdirs' "$results"; then
  echo "Lock directories the small run takes beside the folder:" \
    "$(awk '$1 == "lockdirs" { print $2 }' "$results")"
fi
small_ratio=$(ratio "$(median small 1)" "$(median small 0)")
echo
echo "Goal: the small run beside the folder within 1.3 x of without: $small_ratio x -" \
  "$(awk -v r="$small_ratio" 'BEGIN { print (r <= 1.3) ? "met" : "MISSED" }')"
