#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The native build and every test registered with CTest.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"

# The font test needs the free Tahoma, and the real drag an X server and xdotool: with them here
# neither can pass by skipping.
zsm_install_packages "${ZSM_RUN_PACKAGES[@]}" xvfb xauth xdotool

dir="$ZSM_BUILD_ROOT/native"
# The benchmarks are built too, so that a change of the interfaces they drive cannot leave them behind.
zsm_build "$dir" -DZSM_BUILD_BENCHMARKS=ON
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout "$ZSM_CTEST_TIMEOUT"
