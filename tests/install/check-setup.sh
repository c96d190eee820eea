#!/usr/bin/env bash
# The set-up script, run by a user who is not root, prints one command that installs the missing
# packages as it works on that machine: with sudo only where sudo exists, otherwise through su,
# and with apt-get update first where apt has no package lists yet; for building and running, the
# build's packages alone. Run by root, it installs them with one line of output a step, and shows
# apt's own output only when apt fails.
set -euo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

mkdir "$work/scripts" "$work/bin" "$work/empty-lists" "$work/lists"
cp "$setup" "$work/scripts/setup.sh"
printf '# test list\nzorvane-test-missing-one\n' >"$work/scripts/debian-build-packages.txt"
printf '# test list\nzorvane-test-missing-two\n' >"$work/scripts/debian-packages.txt"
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

# Runs the copy of the set-up script for a purpose with the given package lists and sudo or not;
# prints its standard error and checks it ended with status 1.
printed_by_setup() {
  local lists=$1 sudo=$2 purpose=$3
  rm -f "$work/bin/sudo"
  [[ $sudo == with-sudo ]] && ln -s "$work/sudo" "$work/bin/sudo"
  printf 'Dir::State::Lists "%s/";\n' "$lists" >"$work/apt.conf"
  local status=0
  as_user env -i PATH="$work/bin" APT_CONFIG="$work/apt.conf" \
    "$work/bin/bash" "$work/scripts/setup.sh" ${purpose:+"$purpose"} 2>"$work/printed" ||
    status=$?
  [[ $status -eq 1 ]] || {
    echo "setup.sh ended with status $status" >&2
    exit 1
  }
  cat "$work/printed"
}

check() {
  local lists=$1 sudo=$2 purpose=$3 missing=$4 command=$5
  local wanted
  wanted="Missing Debian packages: $missing
Install them as root with this command, then run this again:
  $command"
  local printed
  printed=$(printed_by_setup "$lists" "$sudo" "$purpose")
  if [[ "$printed" != "$wanted" ]]; then
    echo "for ${purpose:-no purpose}, $sudo, $(basename "$lists"), setup.sh printed:" >&2
    echo "$printed" >&2
    echo "instead of:" >&2
    echo "$wanted" >&2
    exit 1
  fi
  runs_to_the_end_unattended "$command" "$missing"
}

# The printed command, run as printed by a shell, with stand-ins for sudo and su that hand over
# as the real ones do (sudo takes VAR=value words before the command, su -c a shell command) and
# an apt-get that records the frontend debconf would ask through: every apt-get of the line runs,
# the install with no frontend that stops at a question.
mkdir "$work/root-bin"
printf '#!/bin/sh\nexec env "$@"\n' >"$work/root-bin/sudo"
printf '#!/bin/sh\n[ "$1" = -c ] || exit 64\nexec sh -c "$2"\n' >"$work/root-bin/su"
printf '#!/bin/sh\necho "${DEBIAN_FRONTEND:-asks} $*" >>"$APT_CALLS"\n' >"$work/root-bin/apt-get"
chmod 755 "$work/root-bin/sudo" "$work/root-bin/su" "$work/root-bin/apt-get"
runs_to_the_end_unattended() {
  local command=$1 missing=$2
  rm -f "$work/apt-calls"
  APT_CALLS="$work/apt-calls" PATH="$work/root-bin:$PATH" sh -c "$command" </dev/null || {
    echo "the printed command failed: $command" >&2
    exit 1
  }
  local installs
  installs=$(grep ' install ' "$work/apt-calls" || true)
  if [[ "$installs" != "noninteractive install -y --no-install-recommends $missing" ]]; then
    echo "the printed command ran apt-get as:" >&2
    cat "$work/apt-calls" >&2
    exit 1
  fi
}

# With no purpose named, the tests' packages and the build's.
both='zorvane-test-missing-one zorvane-test-missing-two'
install="DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $both"
check "$work/empty-lists" without-sudo "" "$both" "su -c 'apt-get update && $install'"
check "$work/lists" without-sudo "" "$both" "su -c '$install'"
check "$work/empty-lists" with-sudo tests "$both" "sudo apt-get update && sudo $install"
check "$work/lists" with-sudo tests "$both" "sudo $install"
# Building and running: the build's packages alone.
check "$work/lists" with-sudo build zorvane-test-missing-one \
  "sudo DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends zorvane-test-missing-one"

# As root, with an apt-get that talks a lot: one line a step; apt's words only when it fails.
if [[ $(id -u) -eq 0 ]]; then
  printf '#!/bin/sh\necho "apt says $*"; echo "Selecting previously unselected package"\n' \
    >"$work/apt-get"
  printf 'exit ${APT_STATUS:-0}\n' >>"$work/apt-get"
  chmod 755 "$work/apt-get"
  ln -s "$work/apt-get" "$work/bin/apt-get"
  ln -s "$(command -v mktemp)" "$work/bin/mktemp"
  ln -s "$(command -v rm)" "$work/bin/rm"
  ln -s "$(command -v cat)" "$work/bin/cat"
  as_root() {
    env -i PATH="$work/bin" APT_STATUS="$1" "$work/bin/bash" "$work/scripts/setup.sh" build \
      2>&1 || true
  }
  printed=$(as_root 0)
  wanted="setup: updating the package lists
setup: installing zorvane-test-missing-one"
  if [[ "$printed" != "$wanted" ]]; then
    echo "as root setup.sh printed:" >&2
    echo "$printed" >&2
    exit 1
  fi
  printed=$(as_root 100)
  if ! grep -qx 'apt says -o DPkg::Lock::Timeout=900 update -qq' <<<"$printed" ||
    [[ "$(tail -n 1 <<<"$printed")" != "setup: apt-get update -qq failed" ]]; then
    echo "as root with apt-get failing, setup.sh printed:" >&2
    echo "$printed" >&2
    exit 1
  fi
fi
