#!/usr/bin/env bash
# Shows that a packager's plain build needs nothing but a C++20 compiler,
# CMake and make: in a private mount namespace, an overlay on /usr hides
# every file of GoogleTest, GoogleMock, libvterm and pkg-config, and gzip.
# There it checks that
#   - `cmake -S . -B DIR` and `cmake --build DIR` succeed, as a Release build
#     without the tests, which the configure says how to get;
#   - the built tool answers --version;
#   - `cmake --install DIR --strip` installs the stripped tool, the man page
#     uncompressed in share/man/man1, the copyright file and the changelog;
#   - scripts/run-sample.sh completes without asking apt for anything;
#   - a configure that asks for the tests stops with one message naming the
#     Debian packages to install.
# Needs root (or a user namespace it can map itself to root in).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [[ ${1:-} != --hidden ]]; then
  bash "$root/scripts/install-deps.sh" tool
  namespace=(unshare --mount --propagation private)
  ((EUID == 0)) || namespace=(unshare --user --map-root-user --mount
    --propagation private)
  scratch=$(mktemp -d -t dizivav-plain.XXXXXX)
  status=0
  "${namespace[@]}" bash "$0" --hidden "$scratch" || status=$?
  # Everything else lived on a file system of the namespace's own.
  rmdir "$scratch"
  exit "$status"
fi
scratch=$2

fail() {
  echo "check-plain-build: $*" >&2
  exit 1
}

# --- Hide the packages ---------------------------------------------------

mount -t tmpfs dizivav-plain "$scratch"
mkdir "$scratch/upper" "$scratch/work"
hidden=0
# A character device 0/0 in the upper layer is overlayfs' whiteout: the
# file is gone from /usr as if it had never been installed.
whiteout() {
  local path
  # The directory resolved (/bin is /usr/bin), the file itself not: a
  # symlink goes, not its target.
  path=$(realpath -m "$(dirname "$1")")/$(basename "$1")
  [[ $path == /usr/* && (-e $path || -L $path) && ! -d $path ]] || return 0
  [[ ! -e $scratch/upper/${path#/usr/} ]] || return 0
  mkdir -p "$scratch/upper/$(dirname "${path#/usr/}")"
  mknod "$scratch/upper/${path#/usr/}" c 0 0
  hidden=$((hidden + 1))
}
for package in libgtest-dev libgmock-dev googletest libvterm-dev libvterm0 \
  pkg-config pkgconf pkgconf-bin; do
  dpkg-query -W "$package" >/dev/null 2>&1 || continue
  while read -r path; do
    whiteout "$path"
  done < <(dpkg-query -L "$package")
done
whiteout /usr/bin/gzip
mount -t overlay dizivav-plain \
  -o "lowerdir=/usr,upperdir=$scratch/upper,workdir=$scratch/work" /usr

for gone in /usr/include/gtest/gtest.h /usr/include/gmock/gmock.h \
  /usr/include/vterm.h; do
  [[ ! -e $gone ]] || fail "$gone is still there"
done
for tool in gzip pkg-config; do
  ! command -v "$tool" >/dev/null || fail "$tool is still there"
done
echo "check-plain-build: $hidden files hidden: GoogleTest, GoogleMock," \
  "libvterm, pkg-config, gzip"

# --- The plain build -----------------------------------------------------

source_tree=$scratch/source
mkdir "$source_tree"
# The tracked files only, as a fresh clone has them.
git -C "$root" ls-files -z | (cd "$root" && xargs -0 cp --parents -t "$source_tree")
cd "$source_tree"

configure_log=$scratch/configure.log
cmake -S . -B build >"$configure_log" 2>&1 || {
  cat "$configure_log" >&2
  fail "the plain configure failed"
}
cat "$configure_log"
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/CMakeCache.txt ||
  fail "the build type is not Release"
grep -q 'Tests not built: install the Debian packages libgtest-dev libgmock-dev pkg-config libvterm-dev' \
  "$configure_log" || fail "the configure does not say how to get the tests"
[[ ! -e build/tests ]] || fail "the tests are configured"

cmake --build build --parallel "${DIZIVAV_PLAIN_JOBS:-4}"
[[ ! -e build/tests ]] || fail "the tests were built"
version=$(build/dizivav --version | tr -d '\r')
[[ $version == "dizivav "* ]] || fail "--version said \"$version\""
echo "check-plain-build: built; the tool says: $version"

stage=$scratch/stage
DESTDIR=$stage cmake --install build --prefix /usr --strip
for path in usr/bin/dizivav usr/share/man/man1/dizivav.1 \
  usr/share/doc/dizivav/copyright usr/share/doc/dizivav/changelog; do
  [[ -f $stage/$path ]] || fail "the install lacks $path"
done
if readelf -S "$stage/usr/bin/dizivav" | grep -q '\.symtab'; then
  fail "the installed tool is not stripped"
fi
echo "check-plain-build: installed:" \
  "$(cd "$stage" && find . -type f | sort | tr '\n' ' ')"

# --- The sample run ------------------------------------------------------

# It needs the tool's packages alone: an apt-get that fails would stop it.
mkdir "$scratch/no-apt"
printf '#!/bin/sh\necho "apt-get was run: $*" >&2\nexit 1\n' >"$scratch/no-apt/apt-get"
chmod 755 "$scratch/no-apt/apt-get"
sample_log=$scratch/sample.log
PATH=$scratch/no-apt:$PATH bash scripts/run-sample.sh >"$sample_log" 2>&1 || {
  cat "$sample_log" >&2
  fail "the sample run failed"
}
grep -q 'dizivav ended with status 0' "$sample_log" ||
  fail "the sample run did not complete"
echo "check-plain-build: the sample run completed"

# --- Tests asked for -----------------------------------------------------

asked_log=$scratch/asked.log
if cmake -S . -B build-tests -DDIZIVAV_BUILD_TESTS=ON >"$asked_log" 2>&1; then
  fail "a configure that asks for the tests succeeded without them"
fi
# CMake wraps the message's lines.
tr -s ' \n' '  ' <"$asked_log" |
  grep -q 'apt-get install libgtest-dev libgmock-dev pkg-config libvterm-dev' || {
  cat "$asked_log" >&2
  fail "the failed configure does not name the packages"
}
[[ $(grep -c 'CMake Error' "$asked_log") == 1 ]] || {
  cat "$asked_log" >&2
  fail "the failed configure gives more than one error"
}
sed -n '/CMake Error/,/^$/p' "$asked_log"
echo "check-plain-build: passed"
