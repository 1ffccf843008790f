#!/usr/bin/env bash
# Builds the Windows zip with the windows presets (cpack --preset windows,
# output in build-windows/package/) and checks it: it holds dizivav.exe, the
# README, the manual page as text and the copyright file; the program needs
# no DLL but the system's own; and, run under Wine, it gives the version of
# the build.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# package: man-db, which renders the manual page as text.
bash scripts/install-deps.sh tool windows package
cmake --preset windows
cmake --build --preset windows --target dizivav dizivav_manual_text
build=build-windows
rm -rf "$build/package"
cpack --preset windows

zip=$(ls "$build"/package/dizivav-*-windows-x86_64.zip)
folder=$(basename "$zip" .zip)
listing=$(cmake -E tar tf "$zip")
for file in dizivav.exe README.md dizivav.txt copyright.txt; do
  if ! grep -qx "$folder/$file" <<<"$listing"; then
    echo "package-windows: $folder/$file is missing from $zip" >&2
    echo "$listing" >&2
    exit 1
  fi
done

unpacked=$build/package/unpacked
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$root/$zip")
exe=$unpacked/$folder/dizivav.exe

# Linked statically: only DLLs that every Windows has.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
while read -r dll; do
  case ${dll,,} in
  kernel32.dll | user32.dll | advapi32.dll | msvcrt.dll | shell32.dll | api-ms-win-*.dll) ;;
  *)
    echo "package-windows: dizivav.exe needs $dll, which Windows lacks" >&2
    exit 1
    ;;
  esac
done <<<"$dlls"

# The manual page's text is DOS text.
if grep -q $'[^\r]$' "$unpacked/$folder/dizivav.txt"; then
  echo "package-windows: dizivav.txt has lines without CR LF" >&2
  exit 1
fi

version=$(sed -n 's/^project(dizivav VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
prefix=$build/wine
bash scripts/wine-run.sh "$prefix" start
shown=$(bash scripts/wine-run.sh "$prefix" "$exe" --version | tr -d '\r') || true
bash scripts/wine-run.sh "$prefix" stop
if [[ $shown != "dizivav $version" ]]; then
  echo "package-windows: dizivav.exe --version says \"$shown\"," \
    "the build is version $version" >&2
  exit 1
fi
echo "package-windows: $zip ($(stat -c %s "$zip") bytes) holds dizivav.exe" \
  "($(stat -c %s "$exe") bytes, only system DLLs), the README, the manual" \
  "page as text and the copyright file"
