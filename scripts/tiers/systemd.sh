#!/usr/bin/env bash
# The systemd backend against a real systemd manager of the run's own (tests/fixtures/systemd),
# locally and over a loopback ssh server; in the native build and under the sanitizers.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/systemd-peers.sh"

native="$ZSM_BUILD_ROOT/native"
asan="$ZSM_BUILD_ROOT/asan"
zsm_build "$native"
zsm_build "$asan" -DZSM_SANITIZE=ON -DZSM_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Debug

zsm_start_systemd_peers 20 zsm-systemd-tier

run_backend_tests() {
  env DBUS_SYSTEM_BUS_ADDRESS="$peers_address" PATH="$peers_ssh_bin:$PATH" \
    ZSM_TEST_REMOTE_HOST=zsm-fixture-host ZSM_TEST_CLOSED_HOST=zsm-closed-port ZSM_TEST_SILENT_HOST=zsm-silent-host \
    ZSM_TEST_SSH_INVOCATIONS="$peers_work/sshd/ssh-invocations" \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    timeout 300 "$1/tests/service_control/systemd/zsm_systemd_backend_tests"
}
zsm_say "Against the private manager: native build"
run_backend_tests "$native"
zsm_say "Against the private manager: sanitizer build"
run_backend_tests "$asan"
