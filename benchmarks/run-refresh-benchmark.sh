#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the refresh benchmark and its peers and runs it: a private systemd manager with 200 extra
# services, a loopback sshd in front of it, and a relay as ssh's ProxyCommand that holds every chunk
# for half the round-trip time in each direction (machines "zsm-rtt0-N" and "zsm-rtt50-N"). All of it
# runs inside a network namespace the script creates for the run, whose loopback carries the ssh
# connections; the namespace goes when the run ends, and the machine's own loopback is left alone.
# Needs root. Extra arguments go to the benchmark (e.g. --repetitions=5).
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
ip link set lo up

source "$ZSM_ROOT/scripts/lib/systemd-peers.sh"
zsm_start_systemd_peers 200 zsm-refresh-bench

# Watched services usually run, so their units are loaded; an installed unit that is not loaded is
# loaded anew by the manager whenever it is asked about, which costs the manager more than its answer.
# shellcheck disable=SC2046
env $("$ZSM_SYSTEMD_FIXTURES/zsm-systemd-fixture" env "$peers_work/manager") \
  systemctl --user start $(cd "$peers_work/units" && ls zsm-bulk-*.service)

sshd_state="$peers_work/sshd"
port="$(awk '$1 == "Host" { host = $2 } host == "zsm-fixture-host" && $1 == "Port" { print $2; exit }' \
  "$sshd_state/ssh_config")"
[ -n "$port" ] || { echo "run-refresh-benchmark: no sshd port found" >&2; exit 1; }
config="$peers_work/refresh-ssh-config"
{
  for rtt in 0 50; do
    for machine in 1 2 3 4; do
      printf 'Host zsm-rtt%s-%s\n  HostName 127.0.0.1\n  Port %s\n  HostKeyAlias zsm-fixture-host\n' \
        "$rtt" "$machine" "$port"
      printf '  ProxyCommand %s %s %%h %%p\n' "$dir/benchmarks/zsm-delaying-proxy" "$((rtt / 2))"
    done
  done
  cat "$sshd_state/ssh_config"
} >"$config"
mkdir "$peers_work/bin" "$peers_work/cwd"
printf '#!/bin/sh\nexec /usr/bin/ssh -F %s "$@"\n' "$config" >"$peers_work/bin/ssh"
chmod 755 "$peers_work/bin/ssh"

zsm_say "Refresh benchmark (medians; the machine's other work shares its CPU)"
cd "$peers_work/cwd"
DBUS_SYSTEM_BUS_ADDRESS="$peers_address" PATH="$peers_work/bin:$PATH" "$dir/benchmarks/zsm_refresh_benchmark" "$@"
