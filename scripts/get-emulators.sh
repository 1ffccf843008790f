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
# prints. The first call installs the Debian packages the emulators need, so
# it must run as root.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source_dir=$root/../shared/emulators
dest=${1:-${DIZIVAV_EMULATORS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/dizivav/emulators}}
if [[ ! -d $source_dir ]]; then
  echo "get-emulators: no emulators beside the repository ($source_dir)" >&2
  exit 1
fi
mkdir -p "$dest"
# Laid out before and running: nothing to install (nor root needed) again.
dosbox_x=$dest/dosbox-x/dosbox-x
version=$(SDL_VIDEODRIVER=dummy "$dosbox_x" --version 2>&1 || true)
if [[ $version != *"DOSBox-X version"* ]]; then
  dosbox_x=$(bash "$source_dir/get-dosbox-x.sh" "$dest/dosbox-x" | tail -n 1)
fi
dosemu=$(bash "$source_dir/build-dosemu2.sh" "$dest/dosemu2" | tail -n 1)
echo "-DDIZIVAV_DOSBOX_X=$dosbox_x"
echo "-DDIZIVAV_DOSEMU=$dosemu"
