# SPDX-License-Identifier: GPL-3.0-or-later
# A private systemd manager with the fixture's test units (tests/fixtures/systemd) and a loopback
# sshd that bridges to it, for the scripts that test or measure the systemd backend.
# shellcheck shell=bash

ZSM_SYSTEMD_FIXTURES="$ZSM_ROOT/tests/fixtures/systemd"

# zsm_start_systemd_peers BULK_UNITS WORK_NAME
# Starts both peers with BULK_UNITS extra numbered services and sets
#   peers_work     the run's own work directory (units in peers_work/units),
#   peers_address  the manager's bus address (for DBUS_SYSTEM_BUS_ADDRESS),
#   peers_ssh_bin  the directory of the ssh wrapper to put first in PATH.
# Both peers are stopped and the work directory removed when the calling script exits.
zsm_start_systemd_peers() {
  local bulk_units="$1" work_name="$2"
  peers_work="$(mktemp -d "${TMPDIR:-/tmp}/$work_name.XXXXXX")"
  trap zsm_stop_systemd_peers EXIT
  trap 'exit 130' INT TERM
  mkdir "$peers_work/units"
  cp -r "$ZSM_SYSTEMD_FIXTURES/units/." "$peers_work/units/"
  "$ZSM_SYSTEMD_FIXTURES/make-bulk-units" "$peers_work/units" "$bulk_units"
  peers_address="$("$ZSM_SYSTEMD_FIXTURES/zsm-systemd-fixture" start "$peers_work/manager" "$peers_work/units")"
  peers_ssh_bin="$("$ZSM_SYSTEMD_FIXTURES/zsm-sshd-fixture" start "$peers_work/sshd" "$peers_address")"
}

zsm_stop_systemd_peers() {
  "$ZSM_SYSTEMD_FIXTURES/zsm-sshd-fixture" stop "$peers_work/sshd" || true
  "$ZSM_SYSTEMD_FIXTURES/zsm-systemd-fixture" stop "$peers_work/manager" || true
  rm -rf "$peers_work"
}

# zsm_start_ssh_relay: the Linux side of the Windows tests' stand-in ssh.exe (scripts/lib/ssh-relay.py)
# on 127.0.0.1, running the loopback sshd fixture's ssh towards zsm-fixture-host; needs the peers
# above. Sets ssh_relay_port and ssh_relay_pid; its log is peers_work/ssh-relay.log.
zsm_start_ssh_relay() {
  local port_file="$peers_work/ssh-relay.port"
  python3 "$ZSM_ROOT/scripts/lib/ssh-relay.py" "$port_file" "$peers_ssh_bin/ssh" zsm-fixture-host \
    "$peers_work/ssh-relay.log" </dev/null >>"$peers_work/ssh-relay.log" 2>&1 &
  ssh_relay_pid=$!
  local attempt
  for attempt in $(seq 100); do
    [ -s "$port_file" ] && break
    sleep 0.1
  done
  [ -s "$port_file" ] || return 1
  ssh_relay_port="$(cat "$port_file")"
}

# Ends the relay started above (by its process id), if it runs. Never fails: it runs in EXIT traps
# of scripts under errexit, where a failure would skip the peers' own stop.
zsm_stop_ssh_relay() {
  [ -n "${ssh_relay_pid:-}" ] || return 0
  kill "$ssh_relay_pid" 2>/dev/null || true
  wait "$ssh_relay_pid" 2>/dev/null || true
  ssh_relay_pid=""
}
