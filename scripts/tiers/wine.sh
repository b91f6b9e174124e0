#!/usr/bin/env bash
# The core and its tests cross-built for Windows with MinGW-w64 and run under Wine, against Wine's
# own Service Control Manager, in a Wine prefix made fresh for every run.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"

if ! zsm_install_packages g++-mingw-w64-x86-64 wine wine64; then
  echo "wine tier: cannot install MinGW-w64 and Wine; this tier needs them and does not skip" >&2
  exit 1
fi
for tool in x86_64-w64-mingw32-g++-posix wine wineboot wineserver; do
  if ! command -v "$tool" >/dev/null; then
    echo "wine tier: '$tool' is missing; this tier needs it and does not skip" >&2
    exit 1
  fi
done

dir="$ZSM_BUILD_ROOT/mingw"
zsm_build "$dir" -DZSM_BUILD_UI=OFF -DCMAKE_TOOLCHAIN_FILE="$ZSM_ROOT/cmake/toolchains/mingw-w64-x86_64.cmake"

export WINEPREFIX="$ZSM_BUILD_ROOT/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Ends the server of this prefix only, and with it whatever still runs in the prefix.
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

zsm_say "Preparing a fresh Wine prefix in $WINEPREFIX"
stop_wine
rm -rf "$WINEPREFIX"
wineboot --init
# The order matters: let the boot's server finish first, then keep one server (and so one service
# manager) alive for all tests. Without it every test program boots its own, tests stall for
# seconds, and two managers can answer at once.
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
# The first program of a session starts Wine's system processes (the service manager among them),
# which then live on with the persistent server. Started here with stdio detached, they cannot hold
# the output pipes of a test run open and stall ctest until its time-out.
wine cmd /c exit </dev/null >/dev/null 2>&1

# A test that hangs in Wine fails after two minutes instead of holding the run.
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 120
