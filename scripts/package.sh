#!/usr/bin/env bash
# Builds the Debian package with the default preset and checks that it holds
# the binary and the man page, and that the man page renders cleanly.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target dizivav dizivav_man_page
rm -rf build/package
(cd build && cpack -G DEB)

deb=$(ls build/package/dizivav_*.deb)
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/dizivav ./usr/share/man/man1/dizivav.1.gz; do
  if ! grep -q " $path\$" <<<"$contents"; then
    echo "package: $path is missing from $deb" >&2
    exit 1
  fi
done

warnings=$(man --warnings -l man/dizivav.1 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
  echo "package: the man page renders with warnings:" >&2
  echo "$warnings" >&2
  exit 1
fi
echo "package: $deb holds the binary and the man page"
