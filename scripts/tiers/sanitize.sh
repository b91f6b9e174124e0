#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The core (service control and model) and its tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"

dir="$ZSM_BUILD_ROOT/asan"
zsm_build "$dir" -DZSM_SANITIZE=ON -DZSM_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout "$ZSM_CTEST_TIMEOUT"
