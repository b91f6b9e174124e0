#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The backend of Windows machines against a real Service Control Manager: Debian's smbd in a network
# namespace of the run's own (scripts/lib/svcctl-peer.sh), with the tests run inside the namespace;
# in the native build and under the sanitizers. Then, with the server still up, the desktop's part.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/svcctl-peer.sh"

native="$ZSM_BUILD_ROOT/native"
asan="$ZSM_BUILD_ROOT/asan"
zsm_build "$native"
zsm_build "$asan" -DZSM_SANITIZE=ON -DZSM_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Debug

zsm_start_svcctl_peer zsm-svcctl-tier

run_backend_tests() {
  zsm_in_svcctl_netns env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    timeout 120 "$1/tests/service_control/svcctl/zsm_svcctl_peer_tests"
}
zsm_say "Against smbd: native build"
run_backend_tests "$native"
zsm_say "Against smbd: sanitizer build"
run_backend_tests "$asan"

# ---- The desktop's part, with the server still up ----------------------------------------------
# scripts/tiers/svcctl-desktop.sh, when present, runs here as a script of its own: the ZSM_SVCCTL_*
# variables describe the server, and sourcing scripts/lib/svcctl-peer.sh gives it
# zsm_in_svcctl_netns (sourcing starts nothing). The server is stopped when this script ends.
desktop_part="$(dirname "$0")/svcctl-desktop.sh"
if [ -f "$desktop_part" ]; then
  zsm_say "The desktop's part against smbd"
  bash "$desktop_part"
fi
