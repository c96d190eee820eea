#!/usr/bin/env bash
# The lint script, on a small project of its own with the project's configs, shows only what
# needs a person: nothing but the verdict when the code is clean, each finding and a failing
# verdict when it is not; never clang-tidy's count of warnings left out in system headers.
set -euo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts" "$work/console" "$work/build"
cp "$top/scripts/lint.sh" "$work/scripts/"
cp "$top/.clang-format" "$top/.clang-tidy" "$work/"
# System headers that carry warnings clang-tidy does not show.
cat >"$work/console/sample.cpp" <<'CODE'
#include <map>
#include <string>
#include <vector>

int sample_size(const std::vector<std::string>& names) {
  std::map<std::string, int> counts;
  for (const std::string& name : names) {
    ++counts[name];
  }
  return static_cast<int>(counts.size());
}
CODE
printf '[{"directory": "%s", "file": "%s", "command": "c++ -std=c++20 -c %s"}]\n' \
  "$work" "$work/console/sample.cpp" "$work/console/sample.cpp" >"$work/build/compile_commands.json"
git -C "$work" init -q
git -C "$work" add .

lint() {
  local status=0
  "$work/scripts/lint.sh" "$work/build" >"$work/output" 2>&1 || status=$?
  echo "$status"
}

status=$(lint)
if [[ $status -ne 0 || "$(cat "$work/output")" != "lint: clean" ]]; then
  echo "on clean code lint.sh ended with status $status and printed:" >&2
  cat "$work/output" >&2
  exit 1
fi

# Root linting a clone that a user owns, as sudo does: git lists its sources all the same.
if [[ $(id -u) -eq 0 ]]; then
  chown -R nobody "$work"
  status=$(lint)
  chown -R root "$work"
  if [[ $status -ne 0 || "$(cat "$work/output")" != "lint: clean" ]]; then
    echo "as root on a clone owned by nobody lint.sh ended with status $status and printed:" >&2
    cat "$work/output" >&2
    exit 1
  fi
fi

# A finding: a branch without braces.
sed -i 's/    ++counts\[name\];/    if (name.empty()) continue;\n    ++counts[name];/' \
  "$work/console/sample.cpp"
status=$(lint)
if [[ $status -ne 1 || "$(tail -n 1 "$work/output")" != "lint: FAILED: clang-tidy (see above)" ]] ||
  ! grep -q 'readability-braces-around-statements' "$work/output" ||
  grep -qE 'warnings? generated' "$work/output"; then
  echo "on a finding lint.sh ended with status $status and printed:" >&2
  cat "$work/output" >&2
  exit 1
fi
