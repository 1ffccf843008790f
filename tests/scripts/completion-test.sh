#!/usr/bin/env bash
# Runs the bash completion (packaging/bash-completion/dizivav) as bash does
# for a command line typed so far, in a directory of text files and their
# neighbours, and checks what it offers; and that it offers every command the
# tool's help text names (argument: the built tool).
set -uo pipefail

completion=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/packaging/bash-completion/dizivav
tool=$(realpath "$1") || exit 1

work=$(mktemp -d -t dizivav-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# Text files in either case; the backups, a name longer than an extension,
# a directory and the other files of a language are none.
touch VRQTEXT VRQTEXT.FRE vrqtext.ger 'VRQTEXT.FR$' VRQTEXT.BAK \
  VRQTEXT.LONG VRQLST.ITA
mkdir VRQTEXT.DIR ITA

# What the completion offers for the words given, the last one being typed:
# one line, sorted.
offered() {
  bash -c 'source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _dizivav; printf "%s\n" "${COMPREPLY[@]}"' - "$completion" "$@" |
    sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
expect() {
  local want=$1
  shift
  local got
  got=$(offered "$@")
  if [[ $got != "$want" ]]; then
    echo "completion-test: for '$*' offered '$got', expected '$want'" >&2
    failures=$((failures + 1))
  fi
}

all='--check --diff --export --help --restore --version FRE ger'
expect "$all" dizivav ''
expect 'FRE' dizivav F
expect '--check' dizivav --ch
expect 'FRE ger' dizivav --check ''
expect 'FRE ger' dizivav --restore ''
expect '--utf8 FRE ger' dizivav --export ''
expect '--utf8' dizivav --export FRE ''
expect 'FRE ger' dizivav --export --utf8 ''
expect '' dizivav --diff FRE ''
expect '' dizivav FRE ''
expect '' dizivav --help ''

# Every command and option the help text names at a line's start is
# offered where it belongs.
help=$("$tool" --help | tr -d '\r')
commands=$(sed -n 's/^  \(--[a-z0-9]*\).*/\1/p' <<<"$help")
if [[ -z $commands ]]; then
  echo "completion-test: the help text names no command" >&2
  failures=$((failures + 1))
fi
first=$(offered dizivav '')
for command in $commands; do
  if [[ " $first " != *" $command "* ]]; then
    echo "completion-test: the help names $command, the completion does not" >&2
    failures=$((failures + 1))
  fi
done
for option in $(sed -n 's/^  --export \[\(--[a-z0-9]*\)\].*/\1/p' <<<"$help"); do
  if [[ " $(offered dizivav --export '') " != *" $option "* ]]; then
    echo "completion-test: --export takes $option, the completion does not offer it" >&2
    failures=$((failures + 1))
  fi
done

# The shell's own options are as they were after a completion.
state=$(bash -c 'source "$1"; before=$(shopt -p nocaseglob nullglob)
  _dizivav_extensions >/dev/null; [[ $(shopt -p nocaseglob nullglob) == "$before" ]] && echo same' - "$completion")
if [[ $state != same ]]; then
  echo "completion-test: the completion leaves the shell's glob options changed" >&2
  failures=$((failures + 1))
fi

((failures == 0)) && echo "completion-test: every case offered as expected"
exit $((failures != 0))
