#!/usr/bin/env bash
# Builds the console and starts it in this terminal.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"
cd "$top"
cmake --preset release >/dev/null
cmake --build --preset release --target zorvane -j"$(nproc)" >/dev/null
exec "$top/build/zorvane"
