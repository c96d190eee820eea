#!/usr/bin/env bash
# The key decoder under libFuzzer (with AddressSanitizer and UndefinedBehaviorSanitizer), built
# with clang in build-fuzz, for the seconds given (5 when none is). A finding stops the run with
# the input that caused it saved in build-fuzz/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-5}
"$top/scripts/build.sh" fuzz key_decoder_fuzz
cd "$top"
echo "fuzz: the key decoder for ${seconds} s" >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! build-fuzz/tests/fuzz/key_decoder_fuzz -max_total_time="$seconds" \
  -artifact_prefix=build-fuzz/ >"$log" 2>&1; then
  cat "$log" >&2
  echo "fuzz: the key decoder failed" >&2
  exit 1
fi
echo "fuzz: $(tail -n 1 "$log")"
