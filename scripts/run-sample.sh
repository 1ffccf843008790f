#!/usr/bin/env bash
# Builds the tool (preset release) and runs it for French (FRE) on a scratch
# copy of sample/, so the sample itself stays as committed. Prints where the
# copy is. Needs only the tool's packages (scripts/install-deps.sh tool).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh tool
cmake --preset release
cmake --build --preset release --target dizivav

# The scratch directory stands for drive C:, so the tool runs in C:\VRQ\GEN.
scratch=$(mktemp -d -t dizivav-sample.XXXXXX)
work=$scratch/VRQ/GEN
mkdir -p "$work"
cp -R sample/. "$work/"
rm -f "$work/.gitattributes"

status=0
(
  cd "$work"
  DIZIVAV_DRIVE_C=$scratch exec "$root/build-release/dizivav" FRE
) || status=$?

echo
echo "dizivav ended with status $status."
echo "The updated copy is in $work (C:\\VRQ\\GEN); the backup is VRQTEXT.FR\$."
exit "$status"
