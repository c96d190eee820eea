#!/usr/bin/env bash
# The service unit for --serve: it carries the hardening a network service without files needs,
# `systemd-analyze verify` finds nothing wrong with it (run on the unit as shipped, with the
# program and its manual page where this build has them), and `systemd-analyze security` rates
# its exposure at most 2.0, "OK".
set -euo pipefail
unit=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*" >&2
  exit 1
}

for setting in DynamicUser=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
  PrivateDevices=yes NoNewPrivileges=yes MemoryDenyWriteExecute=yes CapabilityBoundingSet= \
  'RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX' SystemCallFilter=@system-service; do
  grep -qxF "$setting" "$unit" || fail "the unit does not set $setting"
done
grep -qE '^ExecStart=/usr/bin/zorvane --serve ' "$unit" || fail "the unit does not start zorvane --serve"

# The unit as shipped, but for where the program is.
mkdir -p "$work/man/man1"
ln -s "$build/compressed/zorvane.1.gz" "$work/man/man1/zorvane.1.gz"
sed "s#^ExecStart=/usr/bin/zorvane #ExecStart=$build/zorvane #" "$unit" >"$work/zorvane.service"
if ! found=$(MANPATH="$work/man" systemd-analyze verify "$work/zorvane.service" 2>&1) ||
  [[ -n $found ]]; then
  fail "systemd-analyze verify: $found"
fi

rating=$(systemd-analyze security --offline=true "$unit" 2>&1) ||
  fail "systemd-analyze security failed: $rating"
overall=$(grep -E 'Overall exposure level for zorvane\.service: ' <<<"$rating") ||
  fail "systemd-analyze security gave no overall level: $rating"
[[ $overall =~ :\ ([0-9]+\.[0-9])\ ([A-Z]+) ]] || fail "unreadable level: $overall"
level=${BASH_REMATCH[1]} verdict=${BASH_REMATCH[2]}
if [[ ${level/./} -gt 20 || $verdict != OK ]]; then
  grep '✗' <<<"$rating" >&2 || true
  fail "systemd-analyze security rates the unit $level $verdict, above 2.0"
fi
