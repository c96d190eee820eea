#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/build.sh" release
cd "$top"
# The browser tests drive Debian's Chromium through playwright-core, pinned in the lockfile.
npm ci --prefix tests/browser --no-audit --no-fund
ctest --preset release -j"$(nproc)"
