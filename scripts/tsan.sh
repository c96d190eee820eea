#!/usr/bin/env bash
# The threads' hand-overs under ThreadSanitizer, built in build-tsan (only the targets they need):
# the wait loop, the key inbox, the page session and the server's tests, among them a served run
# of fifty sessions typing and leaving. Any report ends the process it is in (halt_on_error, in
# the tsan test preset), which fails its test.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/build.sh" tsan zorvane zorvane_tests zorvane_browser_e2e_tests
cd "$top"
tests='^(KeyWaitTest|ArrivedKeyDowns|KeyDownInbox|PageSession|ServerFaults|ServeCommandLine)\.'
# Every instrumented process writes its reports here (log_path, in the tsan test preset), the
# servers the tests start among them, whose standard error the tests keep to themselves.
reports=build-tsan/reports

# ThreadSanitizer keeps its shadow memory at fixed addresses. A kernel that randomises mappings
# with more bits than this ThreadSanitizer expects can place a library there, and every
# instrumented program stops at once with "FATAL: ThreadSanitizer: unexpected memory mapping";
# then the tests run with address randomisation off for this run alone (setarch -R, which the
# tests' children inherit) rather than changing the machine's vm.mmap_rnd_bits.
runner=()
probe() { "$@" build-tsan/tests/zorvane_tests --gtest_filter='KeyDownInbox.*' >/dev/null 2>&1; }
if ! probe env; then
  if probe setarch "$(uname -m)" -R; then
    echo "tsan: this kernel's address randomisation is too wide for ThreadSanitizer;" \
      "running with it off (setarch -R)" >&2
    runner=(setarch "$(uname -m)" -R)
  else
    build-tsan/tests/zorvane_tests --gtest_filter='KeyDownInbox.*' >&2 || true
    echo "tsan: the instrumented tests do not run here, even with setarch -R" >&2
    exit 1
  fi
fi
echo "tsan: the waits, the page session and the server under ThreadSanitizer" >&2
rm -rf "$reports"
mkdir -p "$reports"
status=0
"${runner[@]}" ctest --preset tsan -j"$(nproc)" -R "$tests" || status=$?
if compgen -G "$reports/*" >/dev/null; then
  cat "$reports"/* >&2
  echo "tsan: ThreadSanitizer reported the above" >&2
  exit 1
fi
exit "$status"
