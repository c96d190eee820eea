#!/usr/bin/env bash
# What every script that needs a build does first: the Debian packages the build needs, then the
# CMake preset configured and the named targets built (all of them when none is named), one line
# a step; a step's own output is shown only when it fails. The `program` preset builds the
# program alone and needs only the build's packages; every other preset needs the tests' too.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${1:?usage: build.sh PRESET [TARGET...]}
shift
targets=("$@")

case $preset in
  program) "$top/scripts/setup.sh" build ;;
  *) "$top/scripts/setup.sh" tests ;;
esac

log=$(mktemp)
trap 'rm -f "$log"' EXIT
step() {
  local what=$1
  shift
  echo "build: $what" >&2
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "build: $what failed" >&2
    exit 1
  fi
}

cd "$top"
step "configuring the $preset preset" cmake --preset "$preset"
target_options=()
[[ ${#targets[@]} -gt 0 ]] && target_options=(--target "${targets[@]}")
step "building ${targets[*]:-everything} ($preset)" \
  cmake --build --preset "$preset" -j"$(nproc)" "${target_options[@]}"
