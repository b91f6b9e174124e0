#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed Windows program at 144 and 192 dots per inch under Wine: the installer run with /S in a
# fresh prefix, then for each resolution LogPixels set and the program started from its Start-menu
# shortcut on a desktop with openbox and trayer. Checks that the tray icon docks (and says how long after the
# start), that the main window's and the add-services dialog's client areas are their designs scaled
# to the resolution, that closing the window ends the program with exit code 0 (no crash on the way
# out) and takes its icon away, and keeps screenshots of the window, the tray menu and the dialog under
# $ZSM_BUILD_ROOT/wine-hidpi. (The windows' own tests check every control and caption at these
# resolutions in the wine tier.)
set -uo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$ZSM_ROOT/scripts/lib/desktop.sh"

zsm_wine_e2e_prepare wine-hidpi || exit 1

# The helper that tells the exit code of a program started through the shell, from the cross-built tests.
tests_build="$ZSM_BUILD_ROOT/mingw"
cmake -S "$ZSM_ROOT" -B "$tests_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZSM_BUILD_UI=ON \
  -DCMAKE_TOOLCHAIN_FILE="$ZSM_ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" >/dev/null || {
  echo "wine-hidpi: cannot configure $tests_build" >&2
  exit 1
}
cmake --build "$tests_build" --parallel "$(nproc)" --target zsm_wait_for_exit >/dev/null || {
  echo "wine-hidpi: cannot build zsm_wait_for_exit" >&2
  exit 1
}

fail() {
  echo "wine-hidpi: FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artefacts/failure.png" 2>/dev/null
  exit 1
}
pass() { echo "wine-hidpi: ok: $*"; }

export WINEPREFIX="$ZSM_BUILD_ROOT/wine-hidpi-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
stop_all() {
  wineserver -k >/dev/null 2>&1
  zsm_desktop_stop
}
trap stop_all EXIT

# Room for the windows at 192 dpi (the main window's client area is then 1318 x 536).
ZSM_SCREEN=1920x1080x24 zsm_display_start "$artefacts" || fail "the display, the window manager or the tray did not start"

wine_out() { timeout 60 wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }
scaled() { echo $((($1 * dpi + 48) / 96)); }
client_size() { xwininfo -id "$1" | awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w "x" h}'; }
main_window() { xdotool search --onlyvisible --name '^Zelkor Service Monitor$' 2>/dev/null | head -1; }
docked_icon() { xwininfo -tree -id "$zsm_tray_panel" 2>/dev/null | awk '/"explorer.exe"/ {print $1; exit}'; }
popup_window() {
  local id
  for id in $(xwininfo -root -children | awk '/"zelkor-service-monitor.exe"/ {print $1}'); do
    [ "$id" = "$(printf '0x%x' "$window")" ] && continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done | head -1
}

# One fresh prefix with the program installed; each resolution is then set before the program starts.
zsm_say "Installing in a fresh prefix"
wineserver -k >/dev/null 2>&1
rm -rf "$WINEPREFIX"
timeout 180 wineboot --init >/dev/null 2>&1 || fail "wineboot failed"
# A new prefix of Debian's Wine tells Windows 7, which the installer refuses.
timeout 60 wine winecfg -v win10 </dev/null >/dev/null 2>&1 || fail "cannot make Wine tell Windows 10"
timeout 120 wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "the silent installer failed"
timeout 60 wineserver -w 2>/dev/null
# A crash ends the program at once with its exception code, instead of waiting behind Wine's crash dialog.
wine_out reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
mkdir -p "$WINEPREFIX/drive_c/zsm-hidpi"
cp "$tests_build/tests/win32/zsm_wait_for_exit.exe" "$WINEPREFIX/drive_c/zsm-hidpi/"
appdata="$(winepath -u "$(wine_out cmd /c echo %APPDATA%)")"
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/Zelkor Service Monitor.lnk"
cwd="$appdata/Zelkor Service Monitor"
zsm_write_services_file "$cwd/services.xml" "Spooler:Print Spooler" "PlugPlay:Plug and Play"

for dpi in 144 192; do
  zsm_say "The installed program at $dpi dpi"
  # LogPixels is read when Wine's server starts.
  wine_out reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  wine_out reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  wineserver -k >/dev/null 2>&1
  timeout 60 wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  timeout 60 wine cmd /c exit </dev/null >/dev/null 2>&1

  start_time=$(date +%s%N)
  (cd "$cwd" && exec wine start /unix "$shortcut") </dev/null >"$artefacts/start-$dpi.log" 2>&1 || fail "the shortcut did not start"
  wait_for 30 has_output docked_icon || fail "the tray icon did not dock at $dpi dpi"
  pass "tray icon docked $((($(date +%s%N) - start_time) / 1000000)) ms after start at $dpi dpi"
  wait_for 20 has_output main_window || fail "the main window did not show at $dpi dpi"
  window="$(main_window)"
  # The shell hands back no process for a shortcut: a helper holds the program's and tells its exit code.
  timeout 300 wine 'C:\zsm-hidpi\zsm_wait_for_exit.exe' zelkor-service-monitor.exe </dev/null \
    >"$artefacts/exit-code-$dpi.txt" 2>/dev/null &
  waiter=$!
  wait_for 20 grep -q '^waiting' "$artefacts/exit-code-$dpi.txt" || fail "cannot wait for the program's process at $dpi dpi"
  sleep 1
  [ "$(client_size "$window")" = "$(scaled 659)x$(scaled 268)" ] ||
    fail "the main window's client area is $(client_size "$window") at $dpi dpi, not $(scaled 659)x$(scaled 268)"
  pass "the main window's client area is $(client_size "$window") at $dpi dpi"
  import -window "$window" "$artefacts/main-window-$dpi.png" || fail "no screenshot of the window"

  eval "$(xdotool getwindowgeometry --shell "$(docked_icon)")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
  wait_for 10 has_output popup_window || fail "a right click on the tray icon opened no menu at $dpi dpi"
  sleep 0.5
  import -window "$(popup_window)" "$artefacts/tray-menu-$dpi.png" || fail "no screenshot of the tray menu"
  # Wine's menu may stay open after Escape; a click on the bare desktop closes it, so that the next
  # right click reaches the list instead of closing the menu.
  xdotool key Escape
  no_popup() { ! has_output popup_window; }
  wait_for 3 no_popup || xdotool mousemove --sync 1800 1000 click 1
  wait_for 10 no_popup || fail "the tray menu did not close at $dpi dpi"

  # The list's context menu, "Add Service": the dialog at its scaled size.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync $((X + $(scaled 300))) $((Y + $(scaled 200))) click 3
  wait_for 10 has_output popup_window || fail "the list's context menu did not open at $dpi dpi"
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$(popup_window)")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 4)) sleep 0.2 click 1
  dialog_window() { xdotool search --onlyvisible --name '^AddServiceF$' 2>/dev/null | head -1; }
  wait_for 10 has_output dialog_window || fail "\"Add Service\" opened no dialog at $dpi dpi"
  dialog="$(dialog_window)"
  sleep 1
  [ "$(client_size "$dialog")" = "$(scaled 714)x$(scaled 267)" ] ||
    fail "the dialog's client area is $(client_size "$dialog") at $dpi dpi, not $(scaled 714)x$(scaled 267)"
  pass "the dialog's client area is $(client_size "$dialog") at $dpi dpi"
  import -window "$dialog" "$artefacts/add-service-dialog-$dpi.png" || fail "no screenshot of the dialog"
  xdotool windowactivate --sync "$dialog" key --clearmodifiers alt+F4
  sleep 1
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  waiter_ended() { ! kill -0 "$waiter" 2>/dev/null; }
  wait_for 15 waiter_ended || fail "closing the window did not end the program at $dpi dpi"
  status="$(sed -n 2p "$artefacts/exit-code-$dpi.txt" | tr -d '\r')"
  [ "$status" = 0 ] || fail "the program ended with exit code ${status:-unknown} at $dpi dpi when its window was closed"
  icon_gone() { [ -z "$(docked_icon)" ]; }
  wait_for 10 icon_gone || fail "the tray icon stayed after the end at $dpi dpi"
  pass "closing the window ends the program with exit code 0 and takes the icon away at $dpi dpi"
done

echo "wine-hidpi: screenshots in $artefacts"
