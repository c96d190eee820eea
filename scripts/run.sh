#!/usr/bin/env bash
# Builds the console and starts it in this terminal.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" --target zorvane -j"$(nproc)" >/dev/null
exec "$top/build/zorvane"
