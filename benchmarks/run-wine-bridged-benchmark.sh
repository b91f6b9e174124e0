#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Windows program's benchmark of a refresh of 50 units of a Linux machine and runs it under
# Wine, with the stand-in ssh.exe (tests/fixtures/win32/ZsmStandInSsh.cpp) relayed to the real ssh,
# the loopback sshd and the private systemd manager (scripts/lib/systemd-peers.sh). As root, under
# the shared lock of the peer tiers. Extra arguments go to the benchmark (e.g. --repetitions=9).
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"
source "$(dirname "$0")/../scripts/lib/systemd-peers.sh"

dir="$ZSM_BUILD_ROOT/mingw"
cmake -S "$ZSM_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZSM_BUILD_UI=ON \
  -DCMAKE_TOOLCHAIN_FILE="$ZSM_ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target zsm_bridged_refresh_benchmark zsm_ssh_standin >/dev/null

export WINEPREFIX="$ZSM_BUILD_ROOT/wine-bench-prefix"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
[ -d "$WINEPREFIX" ] || { timeout 180 wineboot --init >/dev/null 2>&1; timeout 60 wineserver -w; }

zsm_start_systemd_peers 50 zsm-wine-bench
trap 'zsm_stop_ssh_relay || true; zsm_stop_systemd_peers || true; wineserver -k >/dev/null 2>&1 || true' EXIT
zsm_start_ssh_relay
ssh_folder="$WINEPREFIX/drive_c/windows/system32/OpenSSH"
mkdir -p "$ssh_folder"
cp "$dir/tests/win32/zsm_ssh_standin.exe" "$ssh_folder/ssh.exe"
echo "$ssh_relay_port" >"$ssh_folder/relay-port.txt"

# The watched list is written to, and read from, the working directory: the peers' own.
mkdir "$peers_work/cwd"
cd "$peers_work/cwd"
timeout 600 wine "$dir/tests/win32/zsm_bridged_refresh_benchmark.exe" "$@" </dev/null 2>&1 | tr -d '\r'
