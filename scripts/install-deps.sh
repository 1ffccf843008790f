#!/usr/bin/env bash
# Installs the Debian packages that the named purposes need and that this
# machine lacks; without a purpose, those of all of them.
#
#   scripts/install-deps.sh [tool] [tests] [fuzz] [package] [bench] [format]
#                           [windows] [all]
#
#   tool     build and run the tool: a C++20 compiler, CMake, Ninja
#   tests    the test suite: GoogleTest, libvterm, flock(1), nasm, mkfs.vfat
#   fuzz     the fuzz targets and the sanitizer runtimes for clang
#   package  build the Debian package and check it: dpkg-dev, man-db, lintian
#   bench    the benchmarks: Google Benchmark, tmux
#   format   the check of the sources' layout: clang-format
#   windows  the Windows program and its tests: mingw-w64's -posix compilers,
#            GoogleTest's sources and Wine (about 1 GB)
#
# A package counts as installed when dpkg has it installed, triggers pending
# or not. As root the script installs what is missing; while another apt or
# dpkg holds its lock, it waits (DIZIVAV_APT_WAIT seconds at most, 600 unless
# set) instead of failing. Otherwise it names the command to run and fails.
set -euo pipefail

declare -A purpose_packages=(
  [tool]="g++ cmake ninja-build"
  # libvterm: the end-to-end tests read the screen through it; util-linux:
  # flock(1) and prlimit(1), with which they hold files and limit file sizes;
  # nasm: the DOS program the tests run under the real emulators;
  # dosfstools: mkfs.vfat, for a run on a FAT file system.
  [tests]="libgtest-dev libgmock-dev libvterm-dev pkg-config util-linux nasm dosfstools"
  # clang's libFuzzer and its sanitizer runtimes.
  [fuzz]="clang libclang-rt-dev"
  # dpkg-dev: the package's dependency list; man-db: the man page's check.
  [package]="dpkg-dev man-db lintian"
  # tmux: bench/terminal.sh times runs in its window; strace: bench/run.sh
  # counts the system calls, valgrind (callgrind) the instructions.
  [bench]="libbenchmark-dev tmux strace valgrind"
  [format]="clang-format"
  # The -posix compilers: the win32-threads ones cannot build GoogleTest.
  [windows]="g++-mingw-w64-x86-64-posix googletest wine wine64"
)
all_purposes=(tool tests fuzz package bench format windows)

usage() {
  echo "usage: scripts/install-deps.sh [tool|tests|fuzz|package|bench|format|windows|all]..." >&2
  exit 2
}

purposes=("$@")
((${#purposes[@]} != 0)) || purposes=(all)
packages=()
for purpose in "${purposes[@]}"; do
  if [[ $purpose == all ]]; then
    for each in "${all_purposes[@]}"; do
      read -ra more <<<"${purpose_packages[$each]}"
      packages+=("${more[@]}")
    done
  elif [[ -v purpose_packages[$purpose] ]]; then
    read -ra more <<<"${purpose_packages[$purpose]}"
    packages+=("${more[@]}")
  else
    echo "install-deps: unknown purpose: $purpose" >&2
    usage
  fi
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: not a Debian system; install these by hand: ${packages[*]}" >&2
  exit 1
fi

# Installed, or installed with triggers still to run: either way its files
# are in place. Every other state (unpacked, half-configured, config-files,
# not-installed, unknown) leaves it to apt. A package of several
# architectures counts when one of them is installed.
installed() {
  local states
  states=$(dpkg-query -W -f='${db:Status-Status}\n' -- "$1" 2>/dev/null) ||
    return 1
  grep -qxE 'installed|triggers-pending|triggers-awaited' <<<"$states"
}

missing=()
declare -A seen=()
for package in "${packages[@]}"; do
  [[ -v seen[$package] ]] && continue
  seen[$package]=1
  installed "$package" || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if ((EUID != 0)); then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

wait_limit=${DIZIVAV_APT_WAIT:-600}
retry_pause=${DIZIVAV_APT_RETRY_PAUSE:-5}
if ! [[ $wait_limit =~ ^[0-9]+$ && $retry_pause =~ ^[0-9]+$ ]]; then
  echo "install-deps: DIZIVAV_APT_WAIT and DIZIVAV_APT_RETRY_PAUSE are seconds" >&2
  exit 2
fi
deadline=$((SECONDS + wait_limit))
errors=$(mktemp -t dizivav-apt.XXXXXX)
trap 'rm -f "$errors"' EXIT

# apt-get, again while another apt or dpkg holds a lock it needs (its
# "Could not get lock" failure), until the deadline. apt's own lock timeout
# covers dpkg's lock only, not that of the package lists.
apt_get() {
  while :; do
    local status=0
    LC_ALL=C apt-get "$@" 2>"$errors" || status=$?
    if ((status == 0)); then
      cat "$errors" >&2
      return 0
    fi
    local held
    held=$(grep -m1 'Could not get lock' "$errors" || true)
    if [[ -z $held ]] || ((SECONDS >= deadline)); then
      cat "$errors" >&2
      [[ -z $held ]] ||
        echo "install-deps: apt stayed busy for ${wait_limit} s; try again later" >&2
      return "$status"
    fi
    echo "install-deps: apt is busy (${held#E: }); waiting up to" \
      "$((deadline - SECONDS)) s more" >&2
    sleep "$retry_pause"
  done
}

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
