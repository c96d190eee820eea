#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` makes from the build: its name, its files (those of
# `cmake --install` under /usr, with their modes) and the libraries it depends on, computed from
# the binary.
set -euo pipefail
build=$1
expected=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! (cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log" >&2
  exit 1
fi
packages=("$work"/zorvane_*.deb)
if [[ ${#packages[@]} -ne 1 || ! -f "${packages[0]}" ]]; then
  echo "expected one zorvane_*.deb, found: ${packages[*]}" >&2
  exit 1
fi
package=${packages[0]}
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
contents=$(dpkg-deb -c "$package" | while read -r permissions _owner _size _date _time path _; do
  [[ $permissions == d* ]] && continue
  echo "${path#./usr/} $(mode_of "$permissions")"
done | LC_ALL=C sort)
wanted=$(grep -v '^#' "$expected" | LC_ALL=C sort)
if [[ "$contents" != "$wanted" ]]; then
  echo "the package's files differ from $expected:" >&2
  diff <(echo "$wanted") <(echo "$contents") >&2 || true
  exit 1
fi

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
