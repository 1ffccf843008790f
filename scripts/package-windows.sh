#!/usr/bin/env bash
# Builds the Windows zip with the windows presets (cpack --preset windows,
# output in build-windows/package/) and checks it: cpack builds what the zip
# holds by itself after a configure; the zip holds dizivav.exe, the README,
# the Windows README, the Windows manual and the copyright file; every text
# file in it is in DOS lines; the README is the one for Windows users (the
# drive variable in cmd and PowerShell, the manual beside it, nothing of
# Linux); the manual is plain text that fits the console; the program needs
# no DLL but the system's own; and, run under Wine, it gives the version of
# the build. No Debian packaging tool takes part.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh tool windows
cmake --preset windows
build="build-windows"
# Gone, so that the zip shows cpack making them itself.
rm -rf "$build/package" "$build/zip" "$build/dizivav.exe"
cpack --preset windows

zip=$(ls "$build"/package/dizivav-*-windows-x86_64.zip)
folder=$(basename "$zip" .zip)
listing=$(cmake -E tar tf "$zip")
for file in dizivav.exe README.txt dizivav.txt copyright.txt; do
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

texts=(README.txt dizivav.txt copyright.txt)
for file in "${texts[@]}"; do
  if grep -q $'[^\r]$' "$unpacked/$folder/$file"; then
    echo "package-windows: $file has lines without CR LF" >&2
    exit 1
  fi
done

# The manual is the Windows one, as plain text: no man page header or
# footer, no word split across lines, nothing wider than the console.
manual=$unpacked/$folder/dizivav.txt
problems=$(grep -nE '@[A-Z_]+@|DIZIVAV\(1\)|User Commands|[[:alpha:]]-'$'\r''$|/srv/|flock' \
  "$manual" || true)
wide=$(tr -d '\r' <"$manual" | awk 'length > 79 { print NR ": " length " columns" }')
if [[ -n $problems$wide ]]; then
  echo "package-windows: dizivav.txt is not the plain Windows manual:" >&2
  printf '%s\n' "$problems" "$wide" | grep . >&2
  exit 1
fi

version=$(sed -n 's/^project(dizivav VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# The README speaks to Windows users: how to set the drive variable in both
# shells, where the manual is, and nothing of the Linux install.
readme=$(tr -d '\r' <"$unpacked/$folder/README.txt")
missing=()
for line in "DIZIVAV $version for Windows" 'set DIZIVAV_DRIVE_C=' \
  '$env:DIZIVAV_DRIVE_C = ' 'dizivav.txt' "$folder"; do
  grep -qF -- "$line" <<<"$readme" || missing+=("$line")
done
linux=$(grep -nE 'sudo|apt-get|dpkg|man dizivav|docs/|@[A-Z_]+@' <<<"$readme" || true)
wide=$(awk 'length > 79 { print NR ": " length " columns" }' <<<"$readme")
if ((${#missing[@]})) || [[ -n $linux$wide ]]; then
  echo "package-windows: README.txt is not the README for Windows users:" >&2
  if ((${#missing[@]})); then printf 'lacks: %s\n' "${missing[@]}" >&2; fi
  printf '%s\n' "$linux" "$wide" | grep . >&2
  exit 1
fi
prefix=$build/wine
bash scripts/wine-run.sh "$prefix" start
shown=$(bash scripts/wine-run.sh "$prefix" "$exe" --version | tr -d '\r') || true
bash scripts/wine-run.sh "$prefix" stop
if [[ $shown != "dizivav $version" ]]; then
  echo "package-windows: dizivav.exe --version says \"$shown\"," \
    "the build is version $version" >&2
  exit 1
fi
if [[ $(head -n 1 "$manual" | tr -d '\r') != "DIZIVAV $version for Windows" ]]; then
  echo "package-windows: dizivav.txt does not begin with the build's version" >&2
  exit 1
fi
echo "package-windows: $zip ($(stat -c %s "$zip") bytes) holds dizivav.exe" \
  "($(stat -c %s "$exe") bytes, only system DLLs), the Windows README, the" \
  "Windows manual and the copyright file, all text in DOS lines"
