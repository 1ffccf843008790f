#!/usr/bin/env bash
# Runs scripts/install-deps.sh against stand-ins for dpkg-query and apt-get
# that answer as the real ones do: dpkg-query from a table of package
# states, apt-get with apt's own "Could not get lock" failure (exit 100)
# while a lock is held. Exits 77 (skipped) when it can neither run as root
# nor map itself to root in a user namespace.
set -uo pipefail

script=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/install-deps.sh

if ((EUID != 0)); then
  if unshare --user --map-root-user true 2>/dev/null; then
    exec unshare --user --map-root-user bash "${BASH_SOURCE[0]}"
  fi
  echo "install-deps-test: needs root or a user namespace; skipped"
  exit 77
fi

work=$(mktemp -d -t dizivav-install-deps.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/bin"

cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# dpkg-query -W -f='${db:Status-Status}\n' -- PACKAGE, from $FAKE/status:
# one "package state" line per installed architecture.
if [[ $1 != -W || $2 != '-f=${db:Status-Status}\n' || $3 != -- || $# != 4 ]]; then
  echo "dpkg-query stand-in: unexpected arguments: $*" >&2
  exit 2
fi
echo "$4" >>"$FAKE/queried"
states=$(awk -v p="$4" '$1 == p { print $2 }' "$FAKE/status")
if [[ -z $states ]]; then
  echo "dpkg-query: no packages found matching $4" >&2
  exit 1
fi
printf '%s\n' "$states"
EOF

cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
# Fails as apt does while $FAKE/locked counts down, or for good when it
# holds "forever"; $FAKE/unknown names a package apt cannot find.
echo "apt-get $*" >>"$FAKE/calls"
locked=$(cat "$FAKE/locked" 2>/dev/null || echo 0)
if [[ $locked == forever ]] || ((locked > 0)); then
  [[ $locked == forever ]] || echo $((locked - 1)) >"$FAKE/locked"
  if [[ ${LC_ALL:-} == C ]]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  else
    echo "E: Impossible d'obtenir le verrou /var/lib/apt/lists/lock. Il est tenu par le processus 4242 (apt-get)" >&2
  fi
  exit 100
fi
if [[ -f $FAKE/unknown && $1 == install ]]; then
  echo "E: Unable to locate package $(cat "$FAKE/unknown")" >&2
  exit 100
fi
echo "Reading package lists..."
EOF
chmod 755 "$work/bin/dpkg-query" "$work/bin/apt-get"

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
    echo "  output: $(cat "$FAKE/out" 2>/dev/null)" >&2
    echo "  apt-get calls: $(cat "$FAKE/calls" 2>/dev/null)" >&2
  fi
}

# A fresh machine: every package installed unless states says otherwise.
setup() {
  export FAKE=$work/case$((passed + failed))
  rm -rf "$FAKE"
  mkdir "$FAKE"
  chmod 777 "$FAKE"
  for package in g++ cmake ninja-build libgtest-dev libgmock-dev \
    libvterm-dev pkg-config util-linux nasm dosfstools clang libclang-rt-dev \
    dpkg-dev man-db lintian; do
    echo "$package installed"
  done >"$FAKE/status"
  : >"$FAKE/queried"
  : >"$FAKE/calls"
}

# state PACKAGE STATE...: the package's lines, one per architecture.
state() {
  local package=$1
  shift
  awk -v p="$package" '$1 != p' "$FAKE/status" >"$FAKE/status.new"
  for s in "$@"; do
    [[ $s == unknown ]] || echo "$package $s"
  done >>"$FAKE/status.new"
  mv "$FAKE/status.new" "$FAKE/status"
}

run() {
  status=0
  PATH=$work/bin:$PATH DIZIVAV_APT_RETRY_PAUSE=0 bash "$script" "$@" \
    >"$FAKE/out" 2>&1 || status=$?
}

equals() { [[ $1 == "$2" ]]; }
contains() { grep -qF -- "$2" <<<"$1"; }

# Installed, with triggers pending or awaited: nothing to do.
setup
state g++ triggers-pending
state cmake triggers-awaited
run tool
check "installed in any trigger state is installed" equals "$status" 0
check "nothing installed when all is there" equals "$(cat "$FAKE/calls")" ""

# Every other state is missing, and so is a package dpkg does not know.
setup
state g++ half-configured
state cmake config-files
state ninja-build unknown
run tool
check "missing packages installed" equals "$status" 0
check "only the missing ones asked for" equals "$(cat "$FAKE/calls")" \
  "apt-get update
apt-get install -y --no-install-recommends g++ cmake ninja-build"

# One architecture installed is enough.
setup
state libvterm-dev not-installed installed
state pkg-config unpacked
run tests
check "multi-arch package counts once installed" equals \
  "$(tail -n1 "$FAKE/calls")" \
  "apt-get install -y --no-install-recommends pkg-config"

# The tool's purpose looks at the tool's packages only.
setup
run tool
check "tool asks about its own packages" equals "$(sort "$FAKE/queried" | tr '\n' ' ')" \
  "cmake g++ ninja-build "
setup
run package
check "package check's packages" equals "$(sort "$FAKE/queried" | tr '\n' ' ')" \
  "dpkg-dev lintian man-db "
setup
run bench format
check "benchmarks' and layout check's packages" equals \
  "$(sort "$FAKE/queried" | tr '\n' ' ')" "clang-format libbenchmark-dev strace tmux valgrind "
# The Windows program's: the -posix cross-compiler, GoogleTest's sources and
# 64-bit Wine, with no 32-bit Wine (the recommends stay out).
setup
run windows
check "Windows program's packages" equals "$(sort "$FAKE/queried" | tr '\n' ' ')" \
  "g++-mingw-w64-x86-64-posix googletest wine wine64 "
check "Windows program's packages installed without their recommends" equals \
  "$(tail -n1 "$FAKE/calls")" \
  "apt-get install -y --no-install-recommends g++-mingw-w64-x86-64-posix googletest wine wine64"

# Without a purpose, and with all, every package; each is asked about once.
for purposes in "" "all" "tool all tests"; do
  setup
  # shellcheck disable=SC2086 # the purposes are words on purpose
  run $purposes
  check "'$purposes' asks about all 24 packages once" equals \
    "$(sort -u "$FAKE/queried" | wc -l) $(wc -l <"$FAKE/queried")" "24 24"
done

setup
run tool bogus
check "unknown purpose refused" equals "$status" 2
check "unknown purpose named" contains "$(cat "$FAKE/out")" "unknown purpose: bogus"
check "nothing asked for an unknown purpose" equals "$(cat "$FAKE/calls")" ""

# While another apt holds its lock, the script waits and then installs.
setup
state lintian unknown
echo 3 >"$FAKE/locked"
run package
check "waits out a held lock" equals "$status" 0
check "tries until the lock is free" equals "$(cat "$FAKE/calls")" \
  "apt-get update
apt-get update
apt-get update
apt-get update
apt-get install -y --no-install-recommends lintian"
check "says it waits" equals "$(grep -c 'install-deps: apt is busy' "$FAKE/out")" 3
check "names the lock" contains "$(cat "$FAKE/out")" \
  "apt is busy (Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get))"

# The wait is bounded.
setup
state lintian unknown
echo forever >"$FAKE/locked"
DIZIVAV_APT_WAIT=0 run package
check "gives up on a lock held too long" equals "$status" 100
check "one try within no wait" equals "$(cat "$FAKE/calls")" "apt-get update"
check "says why it gave up" contains "$(cat "$FAKE/out")" "apt stayed busy for 0 s"

# Any other failure of apt ends the script at once, with apt's message.
setup
state lintian unknown
echo lintian >"$FAKE/unknown"
run package
check "other apt failure fails" equals "$status" 100
check "no retry after another failure" equals "$(wc -l <"$FAKE/calls")" 2
check "apt's message shown" contains "$(cat "$FAKE/out")" \
  "E: Unable to locate package lintian"

# Without root, the command to run is named and nothing is run.
if command -v setpriv >/dev/null && [[ ! -e /proc/self/uid_map ||
  $(awk 'NR == 1 { print $3 }' /proc/self/uid_map) -gt 1 ]]; then
  setup
  state clang unknown
  status=0
  PATH=$work/bin:$PATH setpriv --reuid=65534 --regid=65534 --clear-groups \
    bash "$script" fuzz >"$FAKE/out" 2>&1 || status=$?
  check "without root it fails" equals "$status" 1
  check "without root it names the command" contains "$(cat "$FAKE/out")" \
    "run: sudo apt-get update && sudo apt-get install -y clang"
  check "without root apt is not run" equals "$(cat "$FAKE/calls")" ""
fi

echo "install-deps-test: $passed passed, $failed failed"
((failed == 0))
