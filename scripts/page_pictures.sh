#!/usr/bin/env bash
# Makes the README's picture of the console in a browser: the real binary serving the page on a
# free loopback port, and the page in Debian's Chromium (playwright-core from tests/browser).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/build.sh" release zorvane
cd "$top"
npm ci --prefix tests/browser --no-audit --no-fund >/dev/null
serving=$(mktemp)
build/zorvane --serve 127.0.0.1:0 >"$serving" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$serving"' EXIT
for _ in $(seq 50); do
  grep -q 'serving the console' "$serving" && break
  sleep 0.1
done
url=$(sed -n 's|.* at \(http://[^ ]*\) .*|\1|p' "$serving")
node tests/browser/page_picture.mjs "$url" docs/images/page-make-menu.png
echo "docs/images/page-make-menu.png"
