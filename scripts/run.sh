#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks) and starts it in this terminal; arguments go
# to the program.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/build.sh" program zorvane
exec "$top/build-program/zorvane" "$@"
