#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the change-latency benchmark and its peers and runs it: a private systemd manager with 200
# watched services running (and 10 more that start and stop while the idle case counts), reached
# locally and through a loopback sshd behind a relay that makes the round trip take 50 ms
# ("zsm-rtt50-1"), with the program's real 30-second tick. Everything runs inside a network namespace
# the script creates for the run; the machine's own loopback is left alone. Needs root.
#
# Prints:
#   change local: <median> ms (<n> samples)
#   change ssh rtt 50 ms: <median> ms (<n> samples)
#   idle 200 units 120 s: <n> messages
# --polling-only measures the program as it was before changes were pushed (the tick alone);
# --samples=N sets the samples of each change case (6 by default).
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"

if [ "${1:-}" != --inside-namespace ]; then
  zsm_install_packages "${ZSM_BUILD_PACKAGES[@]}" libbenchmark-dev systemd dbus-user-session openssh-server \
    openssh-client iproute2 util-linux
  dir="$ZSM_BUILD_ROOT/bench"
  zsm_build "$dir" -DZSM_BUILD_BENCHMARKS=ON -DZSM_BUILD_UI=OFF -DZSM_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
  exec unshare --net -- "$0" --inside-namespace "$dir" "$@"
fi
shift
dir="$1"
shift
polling=()
samples=6
for argument in "$@"; do
  case "$argument" in
    --polling-only) polling=(--polling-only) ;;
    --samples=*) samples="${argument#--samples=}" ;;
    *) echo "run-change-latency-benchmark: unknown argument '$argument'" >&2; exit 2 ;;
  esac
done
ip link set lo up

source "$ZSM_ROOT/scripts/lib/systemd-peers.sh"
zsm_start_systemd_peers 210 zsm-change-bench
# systemctl and the benchmark's own systemctl reach the private manager.
while IFS= read -r assignment; do
  export "${assignment?}"
done < <("$ZSM_SYSTEMD_FIXTURES/zsm-systemd-fixture" env "$peers_work/manager")
# shellcheck disable=SC2046
systemctl --user start $(cd "$peers_work/units" && ls zsm-bulk-*.service)

sshd_state="$peers_work/sshd"
port="$(awk '$1 == "Host" { host = $2 } host == "zsm-fixture-host" && $1 == "Port" { print $2; exit }' \
  "$sshd_state/ssh_config")"
[ -n "$port" ] || { echo "run-change-latency-benchmark: no sshd port found" >&2; exit 1; }
config="$peers_work/change-ssh-config"
{
  printf 'Host zsm-rtt50-1\n  HostName 127.0.0.1\n  Port %s\n  HostKeyAlias zsm-fixture-host\n' "$port"
  printf '  ProxyCommand %s 25 %%h %%p\n' "$dir/benchmarks/zsm-delaying-proxy"
  cat "$sshd_state/ssh_config"
} >"$config"
mkdir "$peers_work/bin" "$peers_work/cwd"
printf '#!/bin/sh\nexec /usr/bin/ssh -F %s "$@"\n' "$config" >"$peers_work/bin/ssh"
chmod 755 "$peers_work/bin/ssh"

bench() {
  DBUS_SYSTEM_BUS_ADDRESS="$peers_address" PATH="$peers_work/bin:$PATH" \
    "$dir/benchmarks/zsm_change_latency_benchmark" "$@" "${polling[@]}"
}

# Other units of the same manager start and stop all along: none of theirs may cross the connection.
churn() {
  while :; do
    for unit in 201 202 203 204 205 206 207 208 209 210; do
      systemctl --user stop "zsm-bulk-$unit.service"
      sleep 0.5
      systemctl --user start "zsm-bulk-$unit.service"
    done
  done
}
churn_pid=
stop_churn() {
  if [ -n "$churn_pid" ]; then
    kill "$churn_pid" 2>/dev/null || true
    wait "$churn_pid" 2>/dev/null || true
    churn_pid=
  fi
}
trap 'stop_churn; zsm_stop_systemd_peers' EXIT

zsm_say "Change latency benchmark${polling:+ (polling only)}: medians; the machine's other work shares its CPU"
cd "$peers_work/cwd"
bench change local "" "$samples"
bench change "ssh rtt 50 ms" zsm-rtt50-1 "$samples"
churn &
churn_pid=$!
bench idle "200 units 120 s" zsm-rtt50-1 120
stop_churn
