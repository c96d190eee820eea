#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate, starts the window front end without a
# terminal, and names the icon that is installed beside it.
set -euo pipefail
entry=$1
icon=$2

report=$(desktop-file-validate "$entry" 2>&1) || true
if [[ -n "$report" ]]; then
  echo "desktop-file-validate:" >&2
  echo "$report" >&2
  exit 1
fi
for line in 'Exec=zorvane --window' 'Terminal=false' "Icon=$(basename "$icon" .svg)"; do
  if ! grep -qxF -- "$line" "$entry"; then
    echo "$entry lacks the line: $line" >&2
    exit 1
  fi
done
head -c 200 "$icon" | grep -q '^<svg xmlns="http://www.w3.org/2000/svg"'
tail -n 1 "$icon" | grep -qx '</svg>'
