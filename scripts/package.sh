#!/usr/bin/env bash
# Builds the Debian package with the release preset and checks it: it holds
# the binary, the man page, the copyright file in the machine-readable
# format, the README, the changelog that names the round-trip commands and
# the bash completion; the package, the changelog and the binary agree on
# the version; the man page renders cleanly; lintian reports no error. And
# an install of the release build with nothing built but the tool (as
# scripts/run-sample.sh leaves it) installs the same files.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh tool package
cmake --preset release
cmake --build --preset release --target dizivav
build=build-release
rm -rf "$build/package"
(cd "$build" && cpack -G DEB)

deb=$(ls "$build"/package/dizivav_*.deb)
contents=$(dpkg-deb -c "$deb")
installed=(bin/dizivav share/man/man1/dizivav.1.gz
  share/doc/dizivav/copyright share/doc/dizivav/README
  share/doc/dizivav/changelog.gz share/bash-completion/completions/dizivav)
for path in "${installed[@]}"; do
  if ! grep -q " ./usr/$path\$" <<<"$contents"; then
    echo "package: /usr/$path is missing from $deb" >&2
    exit 1
  fi
done

unpacked=$build/package/unpacked
dpkg-deb -x "$deb" "$unpacked"
doc=$unpacked/usr/share/doc/dizivav
if [[ $(head -n 1 "$doc/copyright") != \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  ! grep -q '^Files: \*$' "$doc/copyright" ||
  ! grep -q '^License: ' "$doc/copyright"; then
  echo "package: the copyright file is not in the machine-readable format" >&2
  exit 1
fi
for command in --export --check --diff --restore; do
  if ! zcat "$doc/changelog.gz" | grep -q -- "$command"; then
    echo "package: the changelog does not name $command" >&2
    exit 1
  fi
done

# Right after a build of the tool alone, an install puts the same files in
# place, the manual compressed as it is installed.
rm -rf "$build/documents" # as a build of the tool alone leaves it
prefix=$(mktemp -d -t dizivav-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for path in "${installed[@]}"; do
  if [[ ! -s $prefix/$path ]]; then
    echo "package: cmake --install leaves out $path" >&2
    exit 1
  fi
done
if ! cmp -s <(zcat "$prefix/share/man/man1/dizivav.1.gz") man/dizivav.1; then
  echo "package: the installed manual is not man/dizivav.1" >&2
  exit 1
fi

version=$(dpkg-deb -f "$deb" Version)
logged=$(dpkg-parsechangelog -l packaging/changelog -S Version)
# Its messages are DOS text: lines end in CR LF.
shown=$("$build/dizivav" --version | tr -d '\r')
if [[ $logged != "$version" || $shown != "dizivav $version" ]]; then
  echo "package: version $version, but the changelog says $logged" \
    "and the tool \"$shown\"" >&2
  exit 1
fi

warnings=$(man --warnings -l man/dizivav.1 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
  echo "package: the man page renders with warnings:" >&2
  echo "$warnings" >&2
  exit 1
fi

# Errors fail the check; warnings and notes are shown.
if ! lintian --fail-on error --tag-display-limit 0 "$deb"; then
  echo "package: lintian reports errors on $deb" >&2
  exit 1
fi
echo "package: $deb holds the binary, the man page, its documents and the" \
  "bash completion; lintian reports no error; cmake --install installs them"
