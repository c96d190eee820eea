#!/usr/bin/env bash
# `cmake --install` into a fresh prefix (with a space in it, as any prefix may have): exactly the
# listed files with their modes, and the installed program runs from there.
set -euo pipefail
build=$1
expected=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/a prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -mindepth 1 ! -type d -printf '%P %m\n' | LC_ALL=C sort)
wanted=$(grep -v '^#' "$expected" | LC_ALL=C sort)
if [[ "$installed" != "$wanted" ]]; then
  echo "installed files differ from $expected:" >&2
  diff <(echo "$wanted") <(echo "$installed") >&2 || true
  exit 1
fi
# No empty folders of tests or benchmarks either.
empty=$(find "$prefix" -mindepth 1 -type d -empty)
if [[ -n "$empty" ]]; then
  echo "empty folders installed: $empty" >&2
  exit 1
fi
"$prefix/bin/zorvane" --version | grep -qx 'zorvane [0-9][0-9.]*'
