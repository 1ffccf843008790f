#!/usr/bin/env bash
# Runs a Windows program of the cross-build under Wine, in the build's own
# Wine prefix, never the user's.
#
#   scripts/wine-run.sh PREFIX start     make the prefix once, start its server
#   scripts/wine-run.sh PREFIX stop      stop the server and what it started
#   scripts/wine-run.sh PREFIX PROGRAM [ARGUMENT]...
#
# The server is started detached, its streams on /dev/null: otherwise the
# server and Wine's helper processes inherit the test's pipes, and ctest
# waits for them long after the test has ended.
set -euo pipefail

prefix=$1
shift
mkdir -p "$prefix"
export WINEPREFIX
WINEPREFIX=$(cd "$prefix" && pwd)
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: the prefix needs neither, and they would be
# fetched from the network.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=${DIZIVAV_WINE:-wine}

start() {
  # One maker of the prefix at a time; later callers find it made.
  exec 9>"$WINEPREFIX/.lock"
  flock 9
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  if [[ ! -f $WINEPREFIX/.made ]]; then
    "$wine" wineboot -i </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.made"
  fi
  flock -u 9
}

case ${1:-} in
start)
  start
  ;;
stop)
  wineserver -k </dev/null >/dev/null 2>&1 || true
  ;;
'')
  echo "usage: wine-run.sh PREFIX start|stop|PROGRAM [ARGUMENT]..." >&2
  exit 2
  ;;
*)
  [[ -f $WINEPREFIX/.made ]] || start
  exec "$wine" "$@"
  ;;
esac
