#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the seed corpus of the systemd reply fuzzer (tests/fuzz/corpus/systemd) from a real
# manager's answers: the systemd tier's private manager with the fixture's units
# (tests/fixtures/systemd). As root; run again when the backend's calls change.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

dir="$ZSM_BUILD_ROOT/fuzz"
CXX=clang++-14 zsm_build "$dir" -DCMAKE_CXX_COMPILER=clang++-14 -DZSM_BUILD_FUZZERS=ON \
  -DZSM_BUILD_TESTS=OFF -DZSM_BUILD_UI=OFF -DZSM_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

fixture="$ZSM_ROOT/tests/fixtures/systemd/zsm-systemd-fixture"
work="$(mktemp -d "${TMPDIR:-/tmp}/zsm-systemd-seeds.XXXXXX")"
stop() {
  "$fixture" stop "$work/manager" || true
  rm -rf "$work"
}
trap stop EXIT
mkdir "$work/units"
cp -r "$ZSM_ROOT/tests/fixtures/systemd/units/." "$work/units/"
address="$("$fixture" start "$work/manager" "$work/units")"

corpus="$ZSM_ROOT/tests/fuzz/corpus/systemd"
mkdir -p "$corpus"
DBUS_SYSTEM_BUS_ADDRESS="$address" "$dir/tests/fuzz/zsm_systemd_seed_capture" "$corpus"
ls -l "$corpus"
