#!/usr/bin/env bash
# Runs ctest with the arguments given, then names every test that skipped
# with the reason it gave, so that no skip passes unseen. With
# DIZIVAV_NO_SKIPS=1 (CI sets it) a skip fails the run unless "TEST: REASON"
# matches DIZIVAV_ALLOWED_SKIPS, an extended regular expression: what the
# caller knows cannot run there, and why.
set -uo pipefail

junit=$(mktemp)
trap 'rm -f "$junit"' EXIT
ctest "$@" --output-junit "$junit"
status=$?

# "TEST: REASON" for each skip; a program of many cases gives one line for
# each case that skipped.
# A program that is no GoogleTest one gives its last line of output.
skips=$(awk '
  function flush() {
    if (skipped && !told) print name ": " (last == "" ? "(said nothing)" : last)
  }
  /<testcase / {
    flush()
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    skipped = $0 ~ /status="notrun"/; told = 0; last = ""
    next
  }
  !skipped { next }
  reason { print name ": " $0; reason = 0; told = 1; next }
  /: Skipped$/ { reason = 1; next }
  /<\/?(system-out|skipped|testcase)/ { next }
  NF { last = $0 }
  END { flush() }
' "$junit")
if [[ -n $skips ]]; then
  echo "ctest-skips: these tests skipped:" >&2
  while IFS= read -r skip; do
    if [[ ${DIZIVAV_NO_SKIPS:-0} == 1 && ! $skip =~ ${DIZIVAV_ALLOWED_SKIPS:-^$} ]]; then
      echo "  $skip   <- not allowed here" >&2
      ((status == 0)) && status=1
    else
      echo "  $skip" >&2
    fi
  done <<<"$skips"
fi
exit "$status"
