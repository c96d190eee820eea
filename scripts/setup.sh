#!/usr/bin/env bash
# Makes sure the Debian packages that a purpose needs are installed: `setup.sh build` those of
# scripts/debian-build-packages.txt (building and running), `setup.sh tests` (the default) those
# and scripts/debian-packages.txt (the tests and tools too). Installs the missing ones when run as
# root, one line of output a step, and otherwise prints the one command that installs them, as
# it works on this machine, and stops.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
purpose=${1:-tests}

case $purpose in
  build) lists=("$here/debian-build-packages.txt") ;;
  tests) lists=("$here/debian-build-packages.txt" "$here/debian-packages.txt") ;;
  *)
    echo "usage: setup.sh [build|tests]" >&2
    exit 2
    ;;
esac

# An installed package provides the name, as a nodejs built with npm provides npm (and conflicts
# with Debian's npm, which must not then be installed beside it).
# Read once, whole: grep -q leaving a pipe early would end dpkg-query by SIGPIPE, which pipefail
# takes for a failure.
installed_provides=$(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null || true)
provided() {
  grep -qE "^ii +(.*[ ,])?$1( *\([^)]*\))?( *,|\$)" <<<"$installed_provides"
}

missing=()
for list in "${lists[@]}"; do
  while read -r package; do
    [[ -z "$package" || "$package" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' &&
      ! provided "$package"; then
      missing+=("$package")
    fi
  done <"$list"
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

# apt's own chatter goes to a log, shown only when a step fails.
apt_step() {
  local what=$1
  shift
  echo "setup: $what" >&2
  local log
  log=$(mktemp)
  if ! apt-get -o DPkg::Lock::Timeout=900 "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "setup: apt-get $* failed" >&2
    exit 1
  fi
  rm -f "$log"
}

if [[ $(id -u) -eq 0 ]]; then
  export DEBIAN_FRONTEND=noninteractive
  apt_step "updating the package lists" update -qq
  apt_step "installing ${missing[*]}" install -y -qq --no-install-recommends "${missing[@]}"
  exit 0
fi

# A fresh machine may have no package lists yet; apt-get install finds nothing without them.
package_lists_empty() {
  local lists=/var/lib/apt/lists/
  eval "$(apt-config shell lists Dir::State::Lists/d)"
  ! compgen -G "${lists%/}/*_Packages*" >/dev/null
}

# Unattended, as the root path above is: without it debconf stops the install at the questions
# of packages such as keyboard-configuration, behind a pager.
install="DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
# A bare Debian has su but not always sudo; sudo takes the variable as an assignment before the
# command.
if command -v sudo >/dev/null; then
  command="sudo $install"
  package_lists_empty && command="sudo apt-get update && $command"
else
  as_root=$install
  package_lists_empty && as_root="apt-get update && $as_root"
  command="su -c '$as_root'"
fi
echo "Missing Debian packages: ${missing[*]}" >&2
echo "Install them as root with this command, then run this again:" >&2
echo "  $command" >&2
exit 1
