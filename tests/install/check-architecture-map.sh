#!/usr/bin/env bash
# ARCHITECTURE.md maps every source file of the program, the benchmarks, the tools and the tests'
# support code by name, so that a file added without a place in the map is noticed.
set -euo pipefail
top=$1
cd "$top"
map=ARCHITECTURE.md
unmapped=()
while read -r file; do
  name=$(basename "$file")
  grep -qw -- "${name%.*}" "$map" || unmapped+=("$file")
done < <(git -c safe.directory='*' ls-files 'console/*.[ch]pp' 'flow/*.[ch]pp' 'screens/*.[ch]pp' \
  'bench/*.[ch]pp' 'tools/*.[ch]pp' 'tests/support/*.[ch]pp' 'tests/e2e/*.[ch]pp' \
  'tests/window_e2e/*.[ch]pp' 'tests/harness/*.[ch]pp' | grep -v '_tests\.cpp$')
if [[ ${#unmapped[@]} -gt 0 ]]; then
  echo "$map does not name: ${unmapped[*]}" >&2
  exit 1
fi
