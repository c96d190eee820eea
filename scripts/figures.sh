#!/usr/bin/env bash
# Builds the benchmarks and prints every figure of the README: Google Benchmark's table of the
# console's operations, then the figures driver (against ncurses, memory, waiting, real timing).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/build.sh" release zorvane_bench zorvane_figures
cd "$top"
build/bench/zorvane_bench --benchmark_counters_tabular=true
build/bench/zorvane_figures "${TERM:-xterm-256color}"
