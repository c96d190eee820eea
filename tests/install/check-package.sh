#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` makes from the build: its name, its files (those of
# `cmake --install` under /usr, with their modes), its changelog's version and the libraries it
# depends on, computed from the binary. This is the one check of the package's files: apt
# installs exactly these.
set -euo pipefail
build=$1
listed=$2
here=$(dirname "$0")
source "$here/listed-files.sh"
source "$here/package-kit.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

package=$(make_package "$build" "$work")
version=$("$build/zorvane" --version | cut -d' ' -f2)
[[ "$(basename "$package")" == "zorvane_${version}_$(dpkg --print-architecture).deb" ]] || {
  echo "unexpected package name $(basename "$package") for version $version" >&2
  exit 1
}

mode_of() {
  local permissions=$1 mode=0 place weight
  for place in 1 2 3; do
    weight=0
    [[ ${permissions:3*place-2:1} == r ]] && weight=$((weight + 4))
    [[ ${permissions:3*place-1:1} == w ]] && weight=$((weight + 2))
    [[ ${permissions:3*place:1} == x ]] && weight=$((weight + 1))
    mode=$((mode * 10 + weight))
  done
  echo "$mode"
}
dpkg-deb -c "$package" | while read -r permissions _owner _size _date _time path _; do
  [[ $permissions == d* ]] && continue
  echo "${path#./usr/} $(mode_of "$permissions")"
done | same_files_as_listed "$listed" "the package's files"

# The changelog's latest entry is this version, which Debian's tools read from it.
dpkg-deb -x "$package" "$work/contents"
latest=$(zcat "$work/contents/usr/share/doc/zorvane/changelog.gz" | head -n 1)
[[ "$latest" == "zorvane ($version) "* ]] || {
  echo "the changelog's latest entry is not $version: $latest" >&2
  exit 1
}

depends=$(dpkg-deb -f "$package" Depends)
depended_on=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ :].*//')
for library in libc6 libstdc++6 libsdl2-2.0-0; do
  if ! grep -qxF "$library" <<<"$depended_on"; then
    echo "Depends lacks $library: $depends" >&2
    exit 1
  fi
done
[[ "$(dpkg-deb -f "$package" Package)" == zorvane ]]
[[ "$(dpkg-deb -f "$package" Version)" == "$version" ]]
