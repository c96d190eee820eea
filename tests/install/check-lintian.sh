#!/usr/bin/env bash
# Debian's lintian finds nothing to report on the package made from the build but the missing
# copyright file, which waits for the project's licence.
set -euo pipefail
build=$1
source "$(dirname "$0")/package-kit.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

package=$(make_package "$build" "$work")
lintian --fail-on none "$package" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  echo "lintian could not check $package" >&2
  exit 1
}
reported=$(grep -E '^[EWX]: ' "$work/lintian.log" | grep -vE '^E: zorvane: no-copyright-file$' ||
  true)
if [[ -n "$reported" ]]; then
  echo "lintian reports on $(basename "$package"):" >&2
  echo "$reported" >&2
  exit 1
fi
