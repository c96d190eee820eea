#!/usr/bin/env bash
# Makes sure the Debian packages in scripts/debian-packages.txt are installed: installs the
# missing ones when run as root, and otherwise prints the one command that installs them, as it
# works on this machine, and stops.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The names that installed packages provide, such as npm by a nodejs built with it (whose
# package conflicts with Debian's npm, which must not then be installed beside it).
provided=" $(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null |
  sed -n 's/^ii *//p' | sed 's/([^)]*)//g; s/,/ /g' | tr -s ' \n' ' ') "

missing=()
while read -r package; do
  [[ -z "$package" || "$package" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' &&
    [[ "$provided" != *" $package "* ]]; then
    missing+=("$package")
  fi
done < "$here/debian-packages.txt"

[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  exit 0
fi

# A fresh machine may have no package lists yet; apt-get install finds nothing without them.
package_lists_empty() {
  local lists=/var/lib/apt/lists/
  eval "$(apt-config shell lists Dir::State::Lists/d)"
  ! compgen -G "${lists%/}/*_Packages*" >/dev/null
}

install="apt-get install -y --no-install-recommends ${missing[*]}"
# A bare Debian has su but not always sudo.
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
