#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The systemd backend against a real systemd manager of the run's own (tests/fixtures/systemd),
# locally and over a loopback ssh server; in the native build and under the sanitizers. Then, as a
# user who is not root, against systemd as PID 1 of a container with polkit (native build).
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/systemd-peers.sh"

# The container (systemd-nspawn), its polkit and authentication agent (pkttyagent), and the
# password hash of its test user.
zsm_install_packages systemd-container polkitd openssl

native="$ZSM_BUILD_ROOT/native"
asan="$ZSM_BUILD_ROOT/asan"
zsm_build "$native"
zsm_build "$asan" -DZSM_SANITIZE=ON -DZSM_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Debug

zsm_start_systemd_peers 150 zsm-systemd-tier

run_backend_tests() {
  env DBUS_SYSTEM_BUS_ADDRESS="$peers_address" PATH="$peers_ssh_bin:$PATH" \
    ZSM_TEST_REMOTE_HOST=zsm-fixture-host ZSM_TEST_CLOSED_HOST=zsm-closed-port ZSM_TEST_SILENT_HOST=zsm-silent-host \
    ZSM_TEST_ALIAS_HOST=zsm-alias-host \
    ZSM_TEST_SSH_INVOCATIONS="$peers_work/sshd/ssh-invocations" ZSM_TEST_MANAGER_RUNTIME="$peers_work/manager/runtime" \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    timeout 300 "$1/tests/service_control/systemd/zsm_systemd_backend_tests"
}
zsm_say "Against the private manager: native build"
run_backend_tests "$native"
zsm_say "Against the private manager: sanitizer build"
run_backend_tests "$asan"

container_state="$(mktemp -d "${TMPDIR:-/tmp}/zsm-container.XXXXXX")"
container_fixture="$ZSM_SYSTEMD_FIXTURES/zsm-container-fixture"
stop_everything() {
  "$container_fixture" stop "$container_state/run" || true
  rm -rf "$container_state"
  zsm_stop_systemd_peers
}
trap stop_everything EXIT
zsm_say "As a user who is not root, against systemd as PID 1 of a container: native build"
"$container_fixture" start "$container_state/run" "$ZSM_BUILD_ROOT/container-cache" "$native" "$ZSM_SYSTEMD_FIXTURES"
timeout 120 "$container_fixture" run "$container_state/run" zsm-user \
  env ZSM_TEST_POLKIT_ANSWER="$ZSM_SYSTEMD_FIXTURES/zsm-polkit-answer" ZSM_TEST_PASSWORD=zsm-password \
  "$native/tests/service_control/systemd/zsm_systemd_container_tests"
