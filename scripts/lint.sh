#!/usr/bin/env bash
# clang-format and clang-tidy over the project's own sources, with the project's configs. Prints
# what needs a person (each format fault and each finding) and then one verdict line; the status
# is 0 only when both are clean.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
cd "$top"

if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "lint: no $build/compile_commands.json; build first (cmake --preset release)" >&2
  exit 2
fi

# The project's own sources, as git lists them. Root may lint a clone that a user owns (sudo),
# which git refuses as "dubious ownership" unless told this listing is safe.
list_sources() { git -c safe.directory='*' ls-files "$@"; }
if ! list_sources >/dev/null; then
  echo "lint: git cannot list the sources of $top" >&2
  exit 2
fi

failed=()
mapfile -t sources < <(list_sources '*.cpp' '*.hpp')
clang-format --dry-run --Werror "${sources[@]}" 2>&1 || failed+=(clang-format)

# clang-tidy reports on stderr how many warnings it left out in headers that are not the
# project's ("N warnings generated."); only its findings are shown.
mapfile -t units < <(list_sources 'console/*.cpp' 'screens/*.cpp' 'flow/*.cpp' 'server/*.cpp')
jobs=$(($(nproc) < 8 ? $(nproc) : 8))
tidy_output=$(mktemp)
trap 'rm -f "$tidy_output"' EXIT
printf '%s\n' "${units[@]}" | xargs -P "$jobs" -n 2 clang-tidy --quiet -p "$build" \
  >"$tidy_output" 2>&1 || failed+=(clang-tidy)
grep -vE '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' "$tidy_output"

if [[ ${#failed[@]} -eq 0 ]]; then
  echo "lint: clean"
else
  echo "lint: FAILED: ${failed[*]} (see above)"
  exit 1
fi
