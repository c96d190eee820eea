#!/usr/bin/env bash
# `cmake --install` into a fresh prefix (with a space in it, as any prefix may have): exactly the
# listed files with their modes, every link of the installed documentation leads to an installed
# file, and the installed program runs from there.
set -euo pipefail
build=$1
listed=$2
source "$(dirname "$0")/listed-files.sh"
work=$(mktemp -d)
prefix="$work/a prefix"
# The install's record in the build goes with the prefix, so that the build keeps none of a
# prefix that is gone.
forget_install() { grep -lxFs "prefix $prefix" "$build"/install-records/*.txt | xargs -r rm -f --; }
trap 'rm -rf "$work"; forget_install || true' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . -mindepth 1 ! -type d -printf '%P %m\n') |
  same_files_as_listed "$listed" "the installed files"
# No empty folders of tests or benchmarks either.
empty=$(find "$prefix" -mindepth 1 -type d -empty)
if [[ -n "$empty" ]]; then
  echo "empty folders installed: $empty" >&2
  exit 1
fi

# The documentation's links and pictures, read where it is installed: a target that is neither
# on the web nor in the same page must be an installed file.
while IFS= read -r -d '' page; do
  while read -r target; do
    target=${target%%#*}
    [[ -z "$target" || "$target" == *://* || "$target" == mailto:* ]] && continue
    if [[ ! -f "$(dirname "$page")/$target" ]]; then
      echo "${page#"$prefix/"} links $target, which is not installed" >&2
      exit 1
    fi
  done < <(grep -oE '\]\([^) ]+' "$page" | cut -c3-)
done < <(find "$prefix/share/doc" -name '*.md' -print0)

"$prefix/bin/zorvane" --version | grep -qx 'zorvane [0-9][0-9.]*'
