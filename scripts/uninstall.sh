#!/usr/bin/env bash
# Takes away what `cmake --install BUILD --prefix PREFIX` put in place under PREFIX: the files
# that the install's own record in BUILD/install-records lists, then the folders that the install
# made, where they are empty; nothing else, whatever else is installed (a Debian package's files
# under /usr among them). BUILD is build-program unless named.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: uninstall.sh PREFIX [BUILD]" >&2
  exit 2
fi
prefix=$(realpath -m -- "$1")
build=${2:-$top/build-program}

record=
for candidate in "$build"/install-records/*.txt; do
  [[ -f $candidate ]] || continue
  recorded=$(sed -n '1s/^prefix //p' "$candidate")
  if [[ -n $recorded && $(realpath -m -- "$recorded") == "$prefix" ]]; then
    record=$candidate
  fi
done
if [[ -z $record ]]; then
  echo "uninstall: $build holds no record of an install under $prefix" >&2
  exit 1
fi

# Only under the prefix, whatever the record says; folders also above it, up to where the install
# began making them.
under_prefix() { [[ $(realpath -m -- "$1") == "$prefix"/* ]]; }
within_reach() { [[ $prefix/ == "$(realpath -m -- "$1")"/* ]] || under_prefix "$1"; }

removed=0
while IFS= read -r line; do
  path=${line#file }
  if [[ $line == file\ * ]] && under_prefix "$path" && [[ -f $path || -L $path ]]; then
    rm -f -- "$path"
    removed=$((removed + 1))
  fi
done <"$record"
# The deepest first, so that a folder is empty when its last folder is gone.
sed -n 's/^folder //p' "$record" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- |
  while IFS= read -r folder; do
    if within_reach "$folder" && [[ -d $folder ]]; then
      rmdir --ignore-fail-on-non-empty -- "$folder"
    fi
  done
rm -f -- "$record"
echo "uninstall: removed the $removed files installed under $prefix"
