# Sourced by the benchmark scripts, after they set `scratch` (which must not
# lie under /tmp): times a program in a /tmp of its own.
#
# Beside a dosemu2 lock folder (/tmp/dosemu2_UID) every sharing open of the
# tool also takes part in dosemu2's share modes. The real folder is never
# touched: each timed run gets a private /tmp of its own in a mount
# namespace, empty ("none") or holding such a folder ("folder"). Where no
# mount namespace can be had, runs see /tmp as it is ("found").
#
# Sets `variants` (none folder, or found) and `found_folder` (present or
# absent: whether this machine's /tmp holds a lock folder); in_tmp VARIANT
# COMMAND... runs a command with /tmp as VARIANT has it.
uid=$(id -u)
found_folder=absent
[[ -e /tmp/dosemu2_$uid ]] && found_folder=present
unshare_cmd=(unshare -m)
((uid == 0)) || unshare_cmd=(unshare -r -m)
# The folder is named after the uid the command has inside the namespace.
inner_uid=$uid
((uid == 0)) || inner_uid=0
variants=(none folder)
if [[ $scratch == /tmp/* ]] ||
  ! "${unshare_cmd[@]}" sh -c 'mount --bind "$0" /tmp' "$scratch" 2>/dev/null; then
  variants=(found)
fi

in_tmp() {
  local variant=$1
  shift
  if [[ $variant == found ]]; then
    "$@"
    return
  fi
  rm -rf "$scratch/tmp"
  mkdir -m 1777 "$scratch/tmp"
  [[ $variant == folder ]] && mkdir "$scratch/tmp/dosemu2_$inner_uid"
  "${unshare_cmd[@]}" sh -c 'mount --bind "$0" /tmp && exec "$@"' \
    "$scratch/tmp" "$@"
}

# variant_label VARIANT: how the report names it.
variant_label() {
  case $1 in
  none) echo "no dosemu2 lock folder" ;;
  folder) echo "beside a dosemu2 lock folder" ;;
  found) echo "/tmp as found (lock folder $found_folder)" ;;
  esac
}
