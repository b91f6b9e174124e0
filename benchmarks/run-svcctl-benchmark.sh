#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks and times a refresh of the four services of \\127.0.0.1 through the window's
# rules, against Debian's smbd in a network namespace of the run's own (scripts/lib/svcctl-peer.sh).
# As root. Extra arguments go to the benchmark (e.g. --repetitions=9).
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"
source "$(dirname "$0")/../scripts/lib/svcctl-peer.sh"

dir="$ZSM_BUILD_ROOT/bench"
zsm_build "$dir" -DZSM_BUILD_BENCHMARKS=ON -DZSM_BUILD_UI=OFF -DZSM_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release

zsm_start_svcctl_peer zsm-svcctl-bench
# The list the benchmark writes and reads lives in the peer's work directory, which goes with it.
mkdir "$ZSM_SVCCTL_WORK/cwd"
cd "$ZSM_SVCCTL_WORK/cwd"
# The server starts its workers at the first connection: one connection first, so that the figures
# are the program's, not the server's start.
zsm_in_svcctl_netns "$dir/benchmarks/zsm_svcctl_refresh_benchmark" --repetitions=1 >/dev/null
zsm_in_svcctl_netns "$dir/benchmarks/zsm_svcctl_refresh_benchmark" "$@"
