#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The native build and every test registered with CTest.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"

dir="$ZSM_BUILD_ROOT/native"
zsm_build "$dir"
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
