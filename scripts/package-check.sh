#!/usr/bin/env bash
# The Debian package as a user meets it: made from the build folder, installed with apt-get, run
# from the installed path (the command line, and the console in a pseudo-terminal quit with Q),
# then purged, with nothing of it left behind. It installs and removes a package, so it needs
# root; CI runs it after the test suite.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
export DEBIAN_FRONTEND=noninteractive

if [[ $(id -u) -ne 0 ]]; then
  echo "package-check: needs root, since it installs and purges the zorvane package" >&2
  exit 1
fi

fail() {
  echo "package-check: $*" >&2
  exit 1
}

known_to_dpkg() { dpkg-query -W zorvane >/dev/null 2>&1; }

# apt's own chatter goes to a log, shown only when apt fails.
apt() {
  apt-get -y -qq "$@" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log" >&2
    fail "apt-get $* failed"
  }
}

purge() { apt purge zorvane; }

work=$(mktemp -d)
# apt reads a local package as its own unprivileged user.
chmod 755 "$work"
# However the check ends, the machine is left without the package.
trap 'if known_to_dpkg; then purge; fi; rm -rf "$work"' EXIT

cmake --build "$build" -j"$(($(nproc) < 8 ? $(nproc) : 8))" \
  --target zorvane zorvane_compressed_docs zorvane_e2e_tests >/dev/null
source "$top/tests/install/package-kit.sh"
package=$(make_package "$build" "$work") || fail "no package"
version=$(dpkg-deb -f "$package" Version)

# A package left by an earlier run, the same version or another, goes first, so that what is
# checked is this build's.
if known_to_dpkg; then
  purge
fi
apt install "$package"

# As a user's shell finds it, on the system's own path, so that a copy installed by hand under
# /usr/local cannot stand in for it.
as_user_finds() { PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
[[ "$(as_user_finds sh -c 'command -v zorvane')" == /usr/bin/zorvane ]] ||
  fail "zorvane is not /usr/bin/zorvane"
shown_version=$(as_user_finds zorvane --version)
[[ "$shown_version" == "zorvane $version" ]] || fail "zorvane --version: $shown_version"
shown_help=$(as_user_finds zorvane --help)
[[ "$shown_help" == "Usage: zorvane "* ]] || fail "zorvane --help shows no usage: $shown_help"
[[ "$(as_user_finds man -w zorvane)" == /usr/share/man/man1/zorvane.1* ]] ||
  fail "man finds no zorvane(1)"

# What the package holds is checked by the test suite (tests/install/check-package.sh); here,
# that dpkg put all of it in place and takes all of it away again.
listed=$(dpkg -L zorvane)
while read -r path; do
  [[ -e "$path" ]] || fail "dpkg lists $path, which is not installed"
done <<<"$listed"

# The example service unit as shipped, on the installed program and manual page.
unit=/usr/share/doc/zorvane/examples/zorvane.service
found=$(as_user_finds systemd-analyze verify "$unit" 2>&1) && [[ -z "$found" ]] ||
  fail "systemd-analyze verify $unit: $found"

# The README's order beside the package: an install under a prefix of one's own, cpack, then
# the README's uninstall of that prefix, which must leave every file of the package in place.
local_prefix="$work/local"
cmake --install "$build" --prefix "$local_prefix" >/dev/null
mkdir "$work/again"
make_package "$build" "$work/again" >/dev/null || fail "no second package"
"$top/scripts/uninstall.sh" "$local_prefix" "$build" >/dev/null ||
  fail "scripts/uninstall.sh $local_prefix failed"
[[ ! -e "$local_prefix" ]] || fail "the uninstall left $local_prefix behind"
changed=$(dpkg --verify zorvane) || fail "dpkg --verify zorvane failed"
[[ -z "$changed" ]] || fail "the uninstall of $local_prefix changed the package's files: $changed"

# The command line and a whole start-up quit with Q, on the installed program.
ZORVANE_PROGRAM=/usr/bin/zorvane "$build/tests/e2e/zorvane_e2e_tests" \
  --gtest_filter='CommandLineOfTheProgram.*' --gtest_brief=1 >"$work/e2e.log" 2>&1 || {
  cat "$work/e2e.log" >&2
  fail "the installed program failed its end-to-end tests"
}

purge
! known_to_dpkg || fail "dpkg still knows zorvane after the purge"
while read -r path; do
  if [[ -d "$path" ]]; then
    # A folder stays only when another package owns it or something else is in it.
    if [[ -z "$(ls -A "$path")" ]] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
      fail "left behind: the empty folder $path"
    fi
  elif [[ -e "$path" || -L "$path" ]]; then
    fail "left behind: $path"
  fi
done <<<"$listed"
echo "package-check: zorvane $version installs, runs from /usr/bin, quits with Q and purges cleanly"
