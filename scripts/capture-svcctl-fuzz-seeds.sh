#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the seed corpus of the svcctl reply fuzzer (tests/fuzz/corpus/svcctl) from smbd's answers:
# the svcctl tier's server (scripts/lib/svcctl-peer.sh) answers the listing, and each of its
# services' status and configuration. As root; run again when the backend's calls change.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/svcctl-peer.sh"

dir="$ZSM_BUILD_ROOT/fuzz"
CXX=clang++-14 zsm_build "$dir" -DCMAKE_CXX_COMPILER=clang++-14 -DZSM_BUILD_FUZZERS=ON \
  -DZSM_BUILD_TESTS=OFF -DZSM_BUILD_UI=OFF -DZSM_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

corpus="$ZSM_ROOT/tests/fuzz/corpus/svcctl"
mkdir -p "$corpus"
zsm_start_svcctl_peer zsm-svcctl-seeds
zsm_in_svcctl_netns "$dir/tests/fuzz/zsm_svcctl_seed_capture" "$ZSM_SVCCTL_SERVER" "$ZSM_SVCCTL_ADMIN_USER" \
  "$ZSM_SVCCTL_ADMIN_PASSWORD" "$corpus" Spooler RemoteRegistry NETLOGON WINS
ls -l "$corpus"
