#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The core and its tests cross-built for Windows with MinGW-w64 and run under Wine, against Wine's
# own Service Control Manager, in a Wine prefix made fresh for every run.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"

if ! zsm_install_packages "${ZSM_WINDOWS_BUILD_PACKAGES[@]}" wine wine64 xvfb; then
  echo "wine tier: cannot install MinGW-w64 and Wine; this tier needs them and does not skip" >&2
  exit 1
fi
for tool in x86_64-w64-mingw32-g++-posix wine wineboot wineserver Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "wine tier: '$tool' is missing; this tier needs it and does not skip" >&2
    exit 1
  fi
done

dir="$ZSM_BUILD_ROOT/mingw"
zsm_build "$dir" -DZSM_BUILD_UI=ON -DCMAKE_TOOLCHAIN_FILE="$ZSM_ROOT/cmake/toolchains/mingw-w64-x86_64.cmake"

export WINEPREFIX="$ZSM_BUILD_ROOT/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Ends the server of this prefix only, and with it whatever still runs in the prefix.
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
display_pid=""
stop_all() {
  stop_wine
  if [ -n "$display_pid" ]; then
    kill "$display_pid" 2>/dev/null
    wait "$display_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
work="$(mktemp -d /tmp/zsm-wine.XXXXXX)"
trap stop_all EXIT

# The window tests need a display of their own (Wine has no display-less driver that creates
# windows); Xvfb picks a free display number and tells it on the descriptor. Never the user's display.
# Large enough for the main window and the dialog at 192 dpi (1318 and 1428 pixels wide).
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
display_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "wine tier: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(cat "$work/display")"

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

# A test that hangs in Wine fails after two minutes instead of holding the run. Now and then Wine
# fails to start a test program at all when two start together (it ends at once, printing nothing):
# such a test runs once more; a test that fails of its own fails both times.
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 120 --repeat until-pass:2

# The windows once more at 144 and 192 dots per inch (LogPixels, read when Wine's server starts): the
# designs scale, the state pictures take the screen's small-icon size, every caption fits. The test
# records the resolution it ran at, so a setting Wine ignored cannot pass for one it kept.
ui_tests="$dir/tests/ui/win32/zsm_win32_ui_tests.exe"
for dpi in 144 192; do
  stop_wine
  wineserver -w
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
  wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
  stop_wine
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  zsm_say "The Win32 windows at $dpi dpi"
  report="$work/high-dpi-$dpi.xml"
  timeout 120 wine "$ui_tests" --gtest_filter='HighDpi*:StatePicturesTest.*' --gtest_output="xml:$(winepath -w "$report")" \
    </dev/null
  grep -q "name=\"dpi\" value=\"$dpi\"" "$report" || {
    echo "wine tier: the windows did not run at $dpi dpi" >&2
    exit 1
  }
done
