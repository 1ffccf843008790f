# Sourced by the benchmark scripts, after they set `results`: the figures of
# a results file that holds one line a run, "NAME [INPUT] key=value ...",
# the pairs as bench_measure prints them. Where INPUT is given, a line
# counts only when it is the line's second word.

# median NAME FIELD [INPUT]: the median of one figure over the runs (cpu_s
# is user + system).
median() {
  awk -v p="$1" -v f="$2" -v in_="${3-}" '
    $1 == p && (in_ == "" || $2 == in_) {
      for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
      x[n++] = (f == "cpu_s") ? v["user_s"] + v["sys_s"] : v[f]
    }
    END {
      for (i = 0; i < n; ++i) for (j = i + 1; j < n; ++j)
        if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
      print (n % 2) ? x[(n - 1) / 2] : (x[n / 2 - 1] + x[n / 2]) / 2
    }' "$results"
}

ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }

# pair_ratio A B [INPUT]: the median, over the interleaved rounds, of A's
# wall time over B's in the same round: a drift of the machine cancels out.
pair_ratio() {
  awk -v a="$1" -v b="$2" -v in_="${3-}" '
    ($1 == a || $1 == b) && (in_ == "" || $2 == in_) {
      for (i = 2; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == "wall_s") w = kv[2] }
      if ($1 == a) x[na++] = w; else y[nb++] = w
    }
    END {
      n = na < nb ? na : nb
      for (i = 0; i < n; ++i) r[i] = x[i] / y[i]
      for (i = 0; i < n; ++i) for (j = i + 1; j < n; ++j)
        if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
      printf "%.2f", (n % 2) ? r[(n - 1) / 2] : (r[n / 2 - 1] + r[n / 2]) / 2
    }' "$results"
}
