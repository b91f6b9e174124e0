#!/usr/bin/env bash
# Builds the benchmarks and runs the systemd backend's beside the native tools, against a private
# systemd manager with 100 extra services and a loopback sshd (tests/fixtures/systemd).
# Extra arguments go to the benchmark (e.g. --benchmark_repetitions=5).
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"

fixtures="$ZSM_ROOT/tests/fixtures/systemd"
work="$(mktemp -d "${TMPDIR:-/tmp}/zsm-systemd-bench.XXXXXX")"
cleanup() {
  "$fixtures/zsm-sshd-fixture" stop "$work/sshd" || true
  "$fixtures/zsm-systemd-fixture" stop "$work/manager" || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

dir="$ZSM_BUILD_ROOT/bench"
zsm_build "$dir" -DZSM_BUILD_BENCHMARKS=ON -DZSM_BUILD_UI=OFF -DZSM_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release

mkdir "$work/units"
cp -r "$fixtures/units/." "$work/units/"
"$fixtures/make-bulk-units" "$work/units" 100
address="$("$fixtures/zsm-systemd-fixture" start "$work/manager" "$work/units")"
ssh_bin="$("$fixtures/zsm-sshd-fixture" start "$work/sshd" "$address")"

run_benchmarks() {
  # shellcheck disable=SC2046
  env $("$fixtures/zsm-systemd-fixture" env "$work/manager") DBUS_SYSTEM_BUS_ADDRESS="$address" \
    PATH="$ssh_bin:$PATH" ZSM_BENCH_REMOTE_HOST=zsm-fixture-host \
    ZSM_BENCH_SSH_INVOCATIONS="$work/sshd/ssh-invocations" \
    "$dir/benchmarks/zsm_systemd_backend_benchmarks" "$@"
}

# The manager loads a unit that is only installed whenever it is asked about and drops it again
# soon after, which costs it more than the answer: so once with the services installed only, once
# with them running (and so loaded), as watched services usually are.
zsm_say "Services installed, not loaded"
run_benchmarks "$@"
# shellcheck disable=SC2046
env $("$fixtures/zsm-systemd-fixture" env "$work/manager") \
  systemctl --user start $(cd "$work/units" && ls zsm-bulk-*.service)
zsm_say "Services running"
run_benchmarks "$@"
