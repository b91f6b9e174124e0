# SPDX-License-Identifier: GPL-3.0-or-later
# A Windows machine's Service Control Manager for the scripts that test or measure the backend of
# Windows machines: Debian's smbd (tests/fixtures/svcctl/zsm-smbd-fixture) on port 445 of the
# loopback of a network namespace made for the run. Programs run inside that namespace reach it as
# \\127.0.0.1; nothing leaves loopback. Needs root (ip netns, the passdb's unix accounts).
# shellcheck shell=bash
#
# Functions:
#   zsm_start_svcctl_peer [WORK_NAME]
#       Creates the namespace, starts smbd in it and exports the variables below. The peer is stopped
#       and its work directory removed when the calling script exits (an EXIT trap; a caller that
#       needs a trap of its own calls zsm_stop_svcctl_peer from it). Ends non-zero when smbd does not
#       come up.
#   zsm_stop_svcctl_peer
#       Ends smbd and everything run in the namespace, removes the namespace and the work directory.
#       Safe to call twice.
#   zsm_in_svcctl_netns COMMAND [ARGUMENT...]
#       Runs a command inside the namespace (with the caller's environment), where \\127.0.0.1 is the
#       peer and \\127.0.0.2 a loopback address on which nothing listens.
#
# Exported by zsm_start_svcctl_peer:
#   ZSM_SVCCTL_NETNS            the network namespace's name (zsm-svcctl-PID)
#   ZSM_SVCCTL_SERVER           the server as the program names it after "\\": 127.0.0.1
#   ZSM_SVCCTL_CLOSED_SERVER    a server on which nothing listens: 127.0.0.2
#   ZSM_SVCCTL_ADMIN_USER       an account that may start and stop services: zsm-svcadmin
#   ZSM_SVCCTL_ADMIN_PASSWORD   its password
#   ZSM_SVCCTL_PLAIN_USER       an account that may only read them (start and stop: access denied):
#                               zsm-svcuser
#   ZSM_SVCCTL_PLAIN_PASSWORD   its password
#   ZSM_SVCCTL_DOMAIN           the server's own domain name for these accounts: ZSMPEER
#   ZSM_SVCCTL_WORK             the run's work directory (smb.conf, passdb, logs under log/)
# The services: Spooler (running at the start; start and stop work), RemoteRegistry (always
# running), NETLOGON and WINS (stopped). Spooler's state is the server's memory: it holds for the
# peer's lifetime and starts afresh with the next peer.

ZSM_SVCCTL_FIXTURE="$ZSM_ROOT/tests/fixtures/svcctl/zsm-smbd-fixture"

zsm_start_svcctl_peer() {
  local work_name="${1:-zsm-svcctl-peer}"
  ZSM_SVCCTL_WORK="$(mktemp -d "${TMPDIR:-/tmp}/$work_name.XXXXXX")"
  # smbd reads its registry (the services' configuration) as the signed-in user.
  chmod 755 "$ZSM_SVCCTL_WORK"
  ZSM_SVCCTL_NETNS="zsm-svcctl-$$"
  trap zsm_stop_svcctl_peer EXIT
  trap 'exit 130' INT TERM
  "$ZSM_SVCCTL_FIXTURE" start "$ZSM_SVCCTL_WORK/peer" "$ZSM_SVCCTL_NETNS" || return 1
  export ZSM_SVCCTL_NETNS ZSM_SVCCTL_WORK
  export ZSM_SVCCTL_SERVER=127.0.0.1 ZSM_SVCCTL_CLOSED_SERVER=127.0.0.2 ZSM_SVCCTL_DOMAIN=ZSMPEER
  export ZSM_SVCCTL_ADMIN_USER=zsm-svcadmin ZSM_SVCCTL_ADMIN_PASSWORD=ZsmAdmin-1
  export ZSM_SVCCTL_PLAIN_USER=zsm-svcuser ZSM_SVCCTL_PLAIN_PASSWORD=ZsmUser-1
}

zsm_stop_svcctl_peer() {
  [ -n "${ZSM_SVCCTL_WORK:-}" ] || return 0
  "$ZSM_SVCCTL_FIXTURE" stop "$ZSM_SVCCTL_WORK/peer" "$ZSM_SVCCTL_NETNS" || true
  rm -rf "$ZSM_SVCCTL_WORK"
  unset ZSM_SVCCTL_WORK
}

zsm_in_svcctl_netns() {
  ip netns exec "$ZSM_SVCCTL_NETNS" "$@"
}
