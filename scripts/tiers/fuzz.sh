#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every reader of bytes from outside under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, for a bounded time: ZSM_FUZZ_SECONDS in all (165 by default), shared
# out 4:3:3:1 among the services-file reader (from the sample packets in tests/data), the reading of a
# Windows server's answers (from smbd's, tests/fuzz/corpus/svcctl), the reading of a systemd
# manager's answers (tests/fuzz/corpus/systemd) and the D-Bus client's reader with the bridged
# systemd backend's readers of what it reads (tests/data/dbus). Ends with how many inputs each
# target ran clean.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"

zsm_install_packages clang-14 libclang-rt-14-dev

dir="$ZSM_BUILD_ROOT/fuzz"
CXX=clang++-14 zsm_build "$dir" -DCMAKE_CXX_COMPILER=clang++-14 -DZSM_BUILD_FUZZERS=ON \
  -DZSM_BUILD_TESTS=OFF -DZSM_BUILD_UI=OFF -DZSM_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

total="${ZSM_FUZZ_SECONDS:-165}"
summary=()
# fuzz TARGET WEIGHT MAX_LEN SEEDS...
fuzz() {
  local target="$1" weight="$2" max_len="$3"
  shift 3
  local corpus="$dir/corpus/$target" seconds=$(( total * weight / 11 )) log="$dir/$target.log"
  [ "$seconds" -ge 1 ] || seconds=1
  mkdir -p "$corpus"
  zsm_say "$target for $seconds s"
  local status=0
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/tests/fuzz/$target" "$corpus" "$@" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$max_len" -print_final_stats=1) > "$log" 2>&1 || status=$?
  grep -v -E '^#|NEW_FUNC' "$log" || true
  [ "$status" -eq 0 ] || { echo "$target found a fault (exit $status): see $log and the crash- file in $dir" >&2; return 1; }
  local runs
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  summary+=("$target: $runs inputs in $seconds s, clean")
}

fuzz zsm_data_packet_fuzzer 4 65536 "$ZSM_ROOT/tests/data/packets"
fuzz zsm_svcctl_reply_fuzzer 3 300000 "$ZSM_ROOT/tests/fuzz/corpus/svcctl"
fuzz zsm_systemd_reply_fuzzer 3 65536 "$ZSM_ROOT/tests/fuzz/corpus/systemd"
# The D-Bus client's reader, from the replies of a real manager: its inputs are small, a short run will do.
fuzz zsm_dbus_client_fuzzer 1 65536 "$ZSM_ROOT/tests/data/dbus"
zsm_say "Fuzzing ran clean"
printf '  %s\n' "${summary[@]}"
