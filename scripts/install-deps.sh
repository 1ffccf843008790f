#!/usr/bin/env bash
# Installs the Debian packages that building and testing need and that this
# machine lacks. As root it installs them; otherwise it names them and fails.
set -euo pipefail

packages=(
  cmake
  ninja-build
  g++
  pkg-config
  libgtest-dev
  libgmock-dev
  libvterm-dev # the end-to-end tests read the screen through it
  util-linux   # flock(1) and prlimit(1), with which the end-to-end tests hold
               # files and limit file sizes
  dpkg-dev     # the Debian package's dependency list
  man-db       # the man page's check
  clang           # the fuzz targets are built with clang's libFuzzer
  libclang-rt-dev # libFuzzer and the sanitizer runtimes for clang
)

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: not a Debian system; install these by hand: ${packages[*]}" >&2
  exit 1
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if ((EUID != 0)); then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
