#!/usr/bin/env bash
# Counts the instructions of the workloads of zorvane_counted_workloads under valgrind's
# cachegrind: each workload runs twice, with a few repeats and with ten more, and the difference
# divided by the units of those ten repeats is its count per unit (per picture, per change, per
# byte), free of the process's start-up and the workload's setup. Counted instructions do not
# depend on the machine's load.
#
#   count_instructions.sh BINARY [WORKLOAD...]             prints each count
#   count_instructions.sh --check BUDGETS BUILD_TYPE BINARY [WORKLOAD...]
#       fails when a count is more than 10 % over its budget for BUILD_TYPE in BUDGETS (a line
#       "Budgets: TYPE..." naming the build type of each column, then lines "name count...");
#       exits 77 (skipped), saying why, where valgrind is not installed or BUDGETS has no column
#       for BUILD_TYPE: counts of another optimisation level say nothing about these
set -euo pipefail

budgets=
build_type=
if [[ ${1-} == --check ]]; then
  budgets=$2
  build_type=$3
  shift 3
fi
binary=$1
shift
if ! command -v valgrind >/dev/null 2>&1; then
  echo "skipped: valgrind is not installed (Debian's valgrind package)"
  exit 77
fi
column=
if [[ -n $budgets ]]; then
  read -r -a counted_types < <(awk '$1 == "Budgets:" { $1 = ""; print; exit }' "$budgets") || true
  for index in "${!counted_types[@]}"; do
    if [[ ${counted_types[$index]} == "$build_type" ]]; then
      column=$((index + 2))
    fi
  done
  if [[ -z $column ]]; then
    counted=$(printf '%s, ' "${counted_types[@]}")
    echo "skipped: the budgets were counted in ${counted%, } builds, and this is a" \
      "${build_type:-no-build-type} build"
    exit 77
  fi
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
  budget=$(awk -v name="$workload" -v column="$column" '$1 == name { print $column }' "$budgets")
  if [[ -z $budget ]]; then
    echo "$workload: $count instructions, and no $build_type budget for it in $budgets" >&2
    status=1
  elif ((count * 10 > budget * 11)); then
    echo "$workload: $count instructions, more than 10 % over its $build_type budget of $budget" >&2
    status=1
  else
    echo "$workload: $count instructions, $build_type budget $budget"
  fi
done
exit "$status"
