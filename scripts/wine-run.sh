#!/usr/bin/env bash
# Runs a Windows program of the cross-build under Wine, in the build's own
# Wine prefix, never the user's.
#
#   scripts/wine-run.sh PREFIX start     make the prefix once, start its server
#   scripts/wine-run.sh PREFIX stop      stop the server and what it started
#   scripts/wine-run.sh PREFIX PROGRAM [ARGUMENT]...
#
# The server is started detached, its streams on /dev/null, and so are the
# services it keeps (services.exe, winedevice.exe, ...): they start with the
# first Windows program of a server's life and inherit its streams, and a
# test whose pipes they hold never ends for ctest. So start runs a program
# of its own first, on /dev/null, and the tests find the services running.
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
  # One starter at a time; later callers find the prefix made and the
  # server running.
  exec 9>"$WINEPREFIX/.lock"
  flock 9
  # The server puts itself in the background once it listens; it fails when
  # one is running already. Nothing started here keeps the lock's file open.
  setsid wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
  if [[ ! -f $WINEPREFIX/.made ]]; then
    setsid "$wine" wineboot -i </dev/null >/dev/null 2>&1 9>&-
    touch "$WINEPREFIX/.made"
  fi
  setsid "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  flock -u 9
}

case ${1:-} in
start)
  start
  ;;
stop)
  # Ends every process of the prefix, then waits until the server is gone.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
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
