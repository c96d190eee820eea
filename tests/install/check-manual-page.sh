#!/usr/bin/env bash
# The manual page passes mandoc's lint with no warning, and `man ./zorvane.1` shows every section
# a reader looks for.
set -euo pipefail
page=$1

lint=$(mandoc -T lint -W warning "$page" 2>&1) || {
  echo "mandoc -T lint failed: $lint" >&2
  exit 1
}
if [[ -n "$lint" ]]; then
  echo "mandoc -T lint warns:" >&2
  echo "$lint" >&2
  exit 1
fi

cd "$(dirname "$page")"
shown=$(MANPAGER=cat MANWIDTH=80 man "./$(basename "$page")" 2>/dev/null)
for part in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS ENVIRONMENT FILES 'EXIT STATUS' CAVEATS BUGS \
  --window --help --version TERM COLORTERM DISPLAY WAYLAND_DISPLAY SDL_AUDIODRIVER \
  'Q or q quits' 'Ctrl+Break'; do
  if ! grep -qF -- "$part" <<<"$shown"; then
    echo "man ./$(basename "$page") does not show: $part" >&2
    exit 1
  fi
done
