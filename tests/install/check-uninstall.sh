#!/usr/bin/env bash
# The README's order: `cmake --install` into a prefix, then cpack, which rewrites CMake's
# install_manifest.txt with the package's /usr paths; then scripts/uninstall.sh takes away the
# install, and the prefix is as it was: the files and folders that were there before stay, empty
# ones too, and no folder that the install made is left. A prefix the install made goes whole,
# also after a second install over the first.
set -euo pipefail
build=$1
uninstall=$2
source "$(dirname "$0")/package-kit.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/package"

tree() { (cd "$1" && find . -mindepth 1 -printf '%P %y %m\n' | LC_ALL=C sort); }
install_into() { cmake --install "$build" --prefix "$1" >/dev/null; }
uninstall_from() {
  "$uninstall" "$1" "$build" >"$work/uninstall.log" 2>&1 || {
    cat "$work/uninstall.log" >&2
    echo "uninstall.sh $1 failed" >&2
    exit 1
  }
}
fail() {
  echo "$*" >&2
  exit 1
}

# A prefix in use, as ~/.local is: others' files and folders, an empty one among them.
prefix="$work/a prefix"
mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/doc/other"
echo other >"$prefix/share/applications/other.desktop"
before=$(tree "$prefix")

install_into "$prefix"
[[ -x "$prefix/bin/zorvane" ]] || fail "cmake --install put no bin/zorvane in place"
make_package "$build" "$work/package" >/dev/null
if grep -qF "$prefix/" "$build/install_manifest.txt"; then
  fail "cpack left install_manifest.txt naming the prefix; this check no longer shows its case"
fi
uninstall_from "$prefix"
after=$(tree "$prefix")
if [[ "$after" != "$before" ]]; then
  echo "after the uninstall the prefix differs from before:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi

# A prefix the install made, two folders deep, installed twice.
made="$work/made/prefix"
install_into "$made"
install_into "$made"
uninstall_from "$made"
[[ ! -e "$work/made" ]] || fail "left behind after the uninstall: $(find "$work/made")"

# Nothing recorded is nothing removed.
if "$uninstall" "$made" "$build" 2>"$work/error"; then
  fail "uninstall.sh of a prefix with no install succeeded"
fi
grep -q 'holds no record of an install under' "$work/error" || fail "$(cat "$work/error")"
