#!/usr/bin/env bash
# The server runs under systemd with the unit's own [Service] settings (systemd-run, a transient
# unit): it answers its page on the loopback, as a dynamic user with no capabilities, and a stop
# ends it with status 0. Exits 77 (skipped) where systemd is not the running service manager.
set -euo pipefail
unit_file=$1
program=$2
if [[ ! -d /run/systemd/system ]] || ! command -v systemd-run >/dev/null; then
  echo "skipped: systemd is not the running service manager here"
  exit 77
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: starting a system service needs root"
  exit 77
fi
work=$(mktemp -d)
# The service sees neither home folders nor the outer /tmp: the program goes where it can run it.
served=$(mktemp -d -p /run)
chmod 755 "$served"
cp "$program" "$served/zorvane"
unit=zorvane-check-$$-$RANDOM
stop_unit() {
  systemctl stop "$unit" >/dev/null 2>&1 || true
  systemctl reset-failed "$unit" >/dev/null 2>&1 || true
}
trap 'stop_unit; rm -rf "$work" "$served"' EXIT
fail() {
  echo "$*" >&2
  journalctl -u "$unit" --no-pager -o cat >&2 || true
  exit 1
}

# The unit's hardening, all but how it starts and restarts.
properties=()
while IFS= read -r line; do
  properties+=(--property="$line")
done < <(sed -n '/^\[Service\]/,/^\[/p' "$unit_file" |
  grep -E '^[A-Za-z]+=' | grep -vE '^(ExecStart|Environment|Restart)=')

systemd-run --unit="$unit" --wait "${properties[@]}" -- \
  "$served/zorvane" --serve 127.0.0.1:0 >"$work/ended" 2>&1 &
runner=$!

port=
for _ in $(seq 600); do
  port=$(journalctl -u "$unit" --no-pager -o cat 2>/dev/null |
    sed -nE 's#.*serving the console at http://127\.0\.0\.1:([0-9]+)/.*#\1#p' | head -n 1)
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || fail "the server under systemd never said where it serves"

exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$port" >&3
IFS= read -r status_line <&3 || true
exec 3<&-
[[ ${status_line%$'\r'} == 'HTTP/1.1 200 OK' ]] || fail "the page answered: $status_line"

pid=$(systemctl show -p MainPID --value "$unit")
uid=$(awk '/^Uid:/ { print $2 }' "/proc/$pid/status")
bounding=$(awk '/^CapBnd:/ { print $2 }' "/proc/$pid/status")
[[ $uid -ne 0 ]] || fail "the server runs as root"
[[ $bounding =~ ^0+$ ]] || fail "the server keeps capabilities: CapBnd $bounding"

systemctl stop "$unit"
wait "$runner" || true
grep -q 'status=0' "$work/ended" || fail "the stopped server did not end with status 0: $(cat "$work/ended")"
