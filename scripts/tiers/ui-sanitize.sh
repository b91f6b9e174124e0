#!/usr/bin/env bash
# The add-services dialog and the state pictures under AddressSanitizer (with leak checking) and
# UndefinedBehaviorSanitizer: the dialog owns the key names attached to its list entries, and a
# leak or a double free there shows only under these checks.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"

dir="$ZSM_BUILD_ROOT/ui-asan"
tests=(AddServiceTest StatePicturesTest)
cmake -S "$ZSM_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZSM_SANITIZE=ON >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target "${tests[@]}"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" -R "$pattern"
