#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The services-file reader under libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer, for a
# bounded time (ZSM_FUZZ_SECONDS, 60 by default), starting from the sample packets in tests/data.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"

zsm_install_packages clang-14 libclang-rt-14-dev

dir="$ZSM_BUILD_ROOT/fuzz"
CXX=clang++-14 zsm_build "$dir" -DCMAKE_CXX_COMPILER=clang++-14 -DZSM_BUILD_FUZZERS=ON \
  -DZSM_BUILD_TESTS=OFF -DZSM_BUILD_UI=OFF -DZSM_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

corpus="$dir/corpus"
mkdir -p "$corpus"
cd "$dir"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$dir/tests/fuzz/zsm_data_packet_fuzzer" "$corpus" "$ZSM_ROOT/tests/data/packets" \
  -max_total_time="${ZSM_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1

# The D-Bus client's reader, from the replies of a real manager in tests/data/dbus; a short run, as
# its inputs are small (ZSM_DBUS_FUZZ_SECONDS, 20 by default).
dbus_corpus="$dir/dbus-corpus"
mkdir -p "$dbus_corpus"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$dir/tests/fuzz/zsm_dbus_client_fuzzer" "$dbus_corpus" "$ZSM_ROOT/tests/data/dbus" \
  -max_total_time="${ZSM_DBUS_FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1
