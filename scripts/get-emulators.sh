#!/usr/bin/env bash
# Makes the DOS emulators of the tests beside them ready, once per machine,
# in a folder that outlives the clone, and prints the CMake cache entries that
# name them:
#
#   scripts/get-emulators.sh [DEST]
#
# DEST: $DIZIVAV_EMULATORS_DIR, or dizivav/emulators in the user's cache
# folder. The emulators and their scripts come from ../shared/emulators
# beside the repository's root; a second call finds them made and only
# prints. As root the scripts install the Debian packages the emulators need.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source_dir=$root/../shared/emulators
dest=${1:-${DIZIVAV_EMULATORS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/dizivav/emulators}}
if [[ ! -d $source_dir ]]; then
  echo "get-emulators: no emulators beside the repository ($source_dir)" >&2
  exit 1
fi
mkdir -p "$dest"
dosbox_x=$(bash "$source_dir/get-dosbox-x.sh" "$dest/dosbox-x" | tail -n 1)
dosemu=$(bash "$source_dir/build-dosemu2.sh" "$dest/dosemu2" | tail -n 1)
echo "-DDIZIVAV_DOSBOX_X=$dosbox_x"
echo "-DDIZIVAV_DOSEMU=$dosemu"
