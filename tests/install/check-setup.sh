#!/usr/bin/env bash
# The set-up script, run by a user who is not root, prints one command that installs the missing
# packages as it works on that machine: with sudo only where sudo exists, otherwise through su,
# and with apt-get update first where apt has no package lists yet.
set -euo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

mkdir "$work/scripts" "$work/bin" "$work/empty-lists" "$work/lists"
cp "$setup" "$work/scripts/setup.sh"
printf '# test list\nzorvane-test-missing-one\nzorvane-test-missing-two\n' \
  >"$work/scripts/debian-packages.txt"
touch "$work/lists/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages"
for tool in bash dirname dpkg-query grep id apt-config; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
printf '#!/bin/sh\nexit 0\n' >"$work/sudo"
chmod 755 "$work/sudo" "$work/scripts/setup.sh"

# As a user who is not root: nobody, when the test runs as root.
as_user() {
  if [[ $(id -u) -eq 0 ]]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  else
    "$@"
  fi
}

# Runs the copy of the set-up script with the given package lists and sudo or not; prints its
# standard error and checks it ended with status 1.
printed_by_setup() {
  local lists=$1 sudo=$2
  rm -f "$work/bin/sudo"
  [[ $sudo == with-sudo ]] && ln -s "$work/sudo" "$work/bin/sudo"
  printf 'Dir::State::Lists "%s/";\n' "$lists" >"$work/apt.conf"
  local status=0
  as_user env -i PATH="$work/bin" APT_CONFIG="$work/apt.conf" \
    "$work/bin/bash" "$work/scripts/setup.sh" 2>"$work/printed" || status=$?
  [[ $status -eq 1 ]] || {
    echo "setup.sh ended with status $status" >&2
    exit 1
  }
  cat "$work/printed"
}

install='apt-get install -y --no-install-recommends zorvane-test-missing-one zorvane-test-missing-two'
check() {
  local lists=$1 sudo=$2 command=$3
  local wanted
  wanted="Missing Debian packages: zorvane-test-missing-one zorvane-test-missing-two
Install them as root with this command, then run this again:
  $command"
  local printed
  printed=$(printed_by_setup "$lists" "$sudo")
  if [[ "$printed" != "$wanted" ]]; then
    echo "with $sudo and $(basename "$lists"), setup.sh printed:" >&2
    echo "$printed" >&2
    echo "instead of:" >&2
    echo "$wanted" >&2
    exit 1
  fi
}

check "$work/empty-lists" without-sudo "su -c 'apt-get update && $install'"
check "$work/lists" without-sudo "su -c '$install'"
check "$work/empty-lists" with-sudo "sudo apt-get update && sudo $install"
check "$work/lists" with-sudo "sudo $install"
