#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/build.sh" release
cd "$top"
ctest --preset release -j"$(nproc)"
