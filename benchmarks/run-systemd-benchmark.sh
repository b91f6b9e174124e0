#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks and runs the systemd backend's beside the native tools, against a private
# systemd manager with 100 extra services and a loopback sshd (tests/fixtures/systemd).
# Extra arguments go to the benchmark (e.g. --benchmark_repetitions=5).
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"
source "$(dirname "$0")/../scripts/lib/systemd-peers.sh"

dir="$ZSM_BUILD_ROOT/bench"
zsm_build "$dir" -DZSM_BUILD_BENCHMARKS=ON -DZSM_BUILD_UI=OFF -DZSM_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release

zsm_start_systemd_peers 100 zsm-systemd-bench

run_benchmarks() {
  # shellcheck disable=SC2046
  env $("$ZSM_SYSTEMD_FIXTURES/zsm-systemd-fixture" env "$peers_work/manager") DBUS_SYSTEM_BUS_ADDRESS="$peers_address" \
    PATH="$peers_ssh_bin:$PATH" ZSM_BENCH_REMOTE_HOST=zsm-fixture-host \
    ZSM_BENCH_SSH_INVOCATIONS="$peers_work/sshd/ssh-invocations" \
    "$dir/benchmarks/zsm_systemd_backend_benchmarks" "$@"
}

# The manager loads a unit that is only installed whenever it is asked about and drops it again
# soon after, which costs it more than the answer: so once with the services installed only, once
# with them running (and so loaded), as watched services usually are.
zsm_say "Services installed, not loaded"
run_benchmarks "$@"
# shellcheck disable=SC2046
env $("$ZSM_SYSTEMD_FIXTURES/zsm-systemd-fixture" env "$peers_work/manager") \
  systemctl --user start $(cd "$peers_work/units" && ls zsm-bulk-*.service)
zsm_say "Services running"
run_benchmarks "$@"
