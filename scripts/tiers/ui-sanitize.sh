#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The add-services dialog, the sign-in dialog, the keyring adapter, the state pictures and the
# accessibility walk under AddressSanitizer (with leak checking) and UndefinedBehaviorSanitizer: the
# dialog owns the key names attached to its list entries, the adapter keeps the answers a keyring may
# still send after it gave up, and Qt owns the accessible interfaces the tray items get; a leak, a
# double free or a late write there shows only under these checks. The headless tests run first; then
# the dialog's drag and drop runs once more with a real pointer on a private X server (Xvfb +
# xdotool), since the headless platform has no drag of its own, and the tray icon is activated over
# D-Bus there as a StatusNotifier host does it.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"

zsm_install_packages "${ZSM_RUN_PACKAGES[@]}" xvfb xauth xdotool

dir="$ZSM_BUILD_ROOT/ui-asan"
tests=(AddServiceTest SignInTest StatePicturesTest SecretServiceKeyringTest AccessibilityTest)
real_pointer_test=AddServiceRealDragTest
# The tray icon activated over D-Bus as a StatusNotifier host does it: the toolkit's tray, the menu it
# exports and the one the program opens itself. Needs an X server like the real drag.
tray_test=TrayKeyboardTest
cmake -S "$ZSM_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZSM_SANITIZE=ON >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target "${tests[@]}" "$real_pointer_test" "$tray_test"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# StatePicturesTest runs twice: also as StatePicturesTest2x, on a screen at twice the density.
pattern="^($(IFS='|'; echo "${tests[*]}")|StatePicturesTest2x)\$"
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout "$ZSM_CTEST_TIMEOUT" -R "$pattern"

zsm_say "Drag and drop with a real pointer under Xvfb"
LSAN_OPTIONS="suppressions=$ZSM_ROOT/tests/ui/qt/x11-leaks.supp" \
  xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb ZSM_REAL_POINTER=1 "$dir/tests/ui/qt/$real_pointer_test"

zsm_say "The tray icon activated over D-Bus under Xvfb"
LSAN_OPTIONS="suppressions=$ZSM_ROOT/tests/ui/qt/x11-leaks.supp" \
  xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 "$dir/tests/ui/qt/$tray_test"
