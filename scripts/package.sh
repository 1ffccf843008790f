#!/usr/bin/env bash
# Builds the Debian package with the release preset and checks it: it holds
# the binary, the man page, the copyright file and the changelog; the
# package, the changelog and the binary agree on the version; the man page
# renders cleanly; lintian reports no error.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh tool package
cmake --preset release
cmake --build --preset release --target dizivav dizivav_documents
build=build-release
rm -rf "$build/package"
(cd "$build" && cpack -G DEB)

deb=$(ls "$build"/package/dizivav_*.deb)
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/dizivav ./usr/share/man/man1/dizivav.1.gz \
  ./usr/share/doc/dizivav/copyright ./usr/share/doc/dizivav/changelog.gz; do
  if ! grep -q " $path\$" <<<"$contents"; then
    echo "package: $path is missing from $deb" >&2
    exit 1
  fi
done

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
echo "package: $deb holds the binary, the man page and its documents;" \
  "lintian reports no error"
