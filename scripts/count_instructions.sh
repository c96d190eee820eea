#!/usr/bin/env bash
# Counts the instructions of the workloads of zorvane_counted_workloads under valgrind's
# cachegrind: each workload runs twice, with a few repeats and with ten more, and the difference
# divided by the units of those ten repeats is its count per unit (per picture, per change, per
# byte), free of the process's start-up and the workload's setup. Counted instructions do not
# depend on the machine's load.
#
#   count_instructions.sh BINARY [WORKLOAD...]             prints each count
#   count_instructions.sh --check BUDGETS BINARY [WORKLOAD...]
#       fails when a count is more than 10 % over its budget in BUDGETS (lines "name count");
#       exits 77 (skipped) where valgrind is not installed
set -euo pipefail

budgets=
if [[ ${1-} == --check ]]; then
  budgets=$2
  shift 2
fi
binary=$1
shift
if ! command -v valgrind >/dev/null 2>&1; then
  echo "skipped: valgrind is not installed (Debian's valgrind package)"
  exit 77
fi
workloads=("$@")
if [[ ${#workloads[@]} -eq 0 ]]; then
  mapfile -t workloads < <("$binary" | cut -d' ' -f1)
fi

first_repeats=2
extra_repeats=10

# Instructions of one run, as cachegrind sums them, and the units of one repeat.
counted_run() {
  local workload=$1 repeats=$2 log units
  log=$(mktemp)
  units=$(LC_ALL=C valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
    --log-file="$log" "$binary" "$workload" "$repeats")
  local instructions
  instructions=$(sed -n 's/^==[0-9]*== I *refs: *\([0-9,]*\)$/\1/p' "$log" | tr -d ,)
  rm -f "$log"
  [[ -n $instructions ]] || { echo "cachegrind counted nothing for $workload" >&2; exit 1; }
  echo "$instructions $units"
}

status=0
for workload in "${workloads[@]}"; do
  read -r base _ < <(counted_run "$workload" "$first_repeats")
  read -r more units < <(counted_run "$workload" $((first_repeats + extra_repeats)))
  count=$(((more - base) / (extra_repeats * units)))
  if [[ -z $budgets ]]; then
    echo "$workload $count"
    continue
  fi
  budget=$(awk -v name="$workload" '$1 == name { print $2 }' "$budgets")
  if [[ -z $budget ]]; then
    echo "$workload: $count instructions, and no budget for it in $budgets" >&2
    status=1
  elif ((count * 10 > budget * 11)); then
    echo "$workload: $count instructions, more than 10 % over its budget of $budget" >&2
    status=1
  else
    echo "$workload: $count instructions, budget $budget"
  fi
done
exit "$status"
