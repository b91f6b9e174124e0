#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program end to end under Wine, on a small desktop of its own (Xvfb, openbox, the trayer
# notification area): its installer runs silently in a fresh Wine prefix, the program is started from
# its Start-menu shortcut, from another directory (so it runs in the shortcut's working directory only
# if the shortcut names one), watching two test services of Wine's
# own service manager, one running and one stopped. Checks that the tray icon docks, that left and
# double clicks do nothing, that a right click opens the tray menu and its item stops the running
# service, that the window has no taskbar entry, hides to the tray when minimized and comes back from
# "Configuration", that services picked by Enter and by a real drag in the add-services dialog reach
# services.xml byte for byte, that "Remove" takes one out, and that closing the window ends the
# program. A service started behind the program's back shows the tray icon's balloon. A new taskbar
# announced as after an Explorer restart, and a restart of the notification area, leave the icon
# docked once. A test build whose manager refuses starts and stops for want of
# rights (as Windows refuses an unelevated administrator) starts and stops the test services through
# sc.exe run elevated. The installer refuses a Windows older than 10 (1607), makes the Startup-folder
# shortcut unless told /NOAUTOSTART, and its uninstaller takes both shortcuts away. Linux machines
# (ssh://) go through a stand-in for Windows' ssh.exe, relayed to the real ssh, a loopback sshd and a
# private systemd manager: a unit reads running with its path, the tray stops and starts it, a silent
# host reads unreachable and is paused, and "Retrieve Services" lists the machine's units.
# Screenshots and logs are kept under $ZSM_BUILD_ROOT/wine-e2e.
set -uo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$ZSM_ROOT/scripts/lib/desktop.sh"

zsm_wine_e2e_prepare wine-e2e || exit 1

fail() {
  echo "wine-e2e: FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artefacts/failure.png" 2>/dev/null
  exit 1
}
pass() { echo "wine-e2e: ok: $*"; }

# The test service with the listing helper from the cross-built tests.
tests_build="$ZSM_BUILD_ROOT/mingw"
cmake -S "$ZSM_ROOT" -B "$tests_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZSM_BUILD_UI=ON \
  -DCMAKE_TOOLCHAIN_FILE="$ZSM_ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" >/dev/null || fail "cannot configure $tests_build"
cmake --build "$tests_build" --parallel "$(nproc)" --target zsm_test_service zsm_list_services zsm_wait_for_exit \
  zsm_announce_taskbar zelkor-service-monitor-refused-rights zsm_ssh_standin zsm_window_rows zsm_win32_ssh_bridge_tests \
  >/dev/null || fail "cannot build the test service and the test build"

export WINEPREFIX="$ZSM_BUILD_ROOT/wine-e2e-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY

# Ends this prefix's server only (with whatever still runs in the prefix), then the desktop.
stop_all() {
  wineserver -k >/dev/null 2>&1
  zsm_desktop_stop
}
trap stop_all EXIT

zsm_display_start "$artefacts" || fail "the display, the window manager or the tray did not start"

zsm_say "Preparing a fresh Wine prefix in $WINEPREFIX"
wineserver -k >/dev/null 2>&1
rm -rf "$WINEPREFIX"
timeout 180 wineboot --init >/dev/null 2>&1 || fail "wineboot failed"
timeout 60 wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
timeout 60 wine cmd /c exit </dev/null >/dev/null 2>&1

# wine_out COMMAND...: a Windows console program's output, without its carriage returns.
wine_out() { timeout 60 wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# --- Installing ----------------------------------------------------------------------------------
appdata="$(winepath -u "$(wine_out cmd /c echo %APPDATA%)")"
program_files="$(winepath -u "$(wine_out cmd /c echo %ProgramFiles%)")"
installed="$program_files/Zelkor Service Monitor/zelkor-service-monitor.exe"
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/Zelkor Service Monitor.lnk"
# Wine spells the folder "StartUp", Windows "Startup"; the name is the same to either.
startup_shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/StartUp/Zelkor Service Monitor.lnk"
cwd="$appdata/Zelkor Service Monitor"

# An older Windows is refused before anything is installed (Wine tells the version it is set to).
timeout 60 wine winecfg -v win7 </dev/null >/dev/null 2>&1 || fail "cannot make Wine tell Windows 7"
timeout 120 wine "$setup" /S </dev/null >/dev/null 2>&1
refused_status=$?
timeout 60 wine winecfg -v win10 </dev/null >/dev/null 2>&1 || fail "cannot make Wine tell Windows 10 again"
# ERROR_OLD_WIN_VERSION (1150), of which a Unix exit status keeps the low byte.
[ "$refused_status" -eq $((1150 % 256)) ] || fail "on Windows 7 the installer ended with $refused_status, not ERROR_OLD_WIN_VERSION"
[ ! -e "$program_files/Zelkor Service Monitor" ] && [ ! -e "$shortcut" ] || fail "the installer put files in place on Windows 7"
pass "the installer refuses Windows 7 and installs nothing"

timeout 120 wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "the silent installer failed"
timeout 60 wineserver -w 2>/dev/null  # nothing of the installer is left running
[ -f "$installed" ] || fail "the program was not installed under Program Files"
[ -f "$program_files/Zelkor Service Monitor/uninstall.exe" ] || fail "no uninstaller was installed"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
[ -d "$cwd" ] || fail "the installer did not create $cwd"
pass "the silent installer put the program, its uninstaller, its shortcut and its folder in place"

# shortcut_texts LNK: the UTF-16 texts of a shortcut (target, working directory, icon), one a line;
# a text stored after its length may come out with that length as a first character.
shortcut_texts() { x86_64-w64-mingw32-strings -el "$1"; }
[ -f "$startup_shortcut" ] || fail "/S made no shortcut in the Startup folder"
# (The folder goes through the environment: awk would read its backslashes as escapes.)
shortcut_texts "$startup_shortcut" | want="$(winepath -w "$cwd")" awk '$0 == ENVIRON["want"] ||
  substr($0, 2) == ENVIRON["want"] {found = 1} END {exit !found}' ||
  fail "the Startup shortcut does not start the program in $(winepath -w "$cwd")"
[ "$(shortcut_texts "$startup_shortcut")" = "$(shortcut_texts "$shortcut")" ] ||
  fail "the Startup shortcut differs from the Start-menu one"
pass "/S made the Startup-folder shortcut, with the Start-menu shortcut's program and working directory"

# --- Two test services: one running, one stopped ---------------------------------------------------
mkdir -p "$WINEPREFIX/drive_c/zsm-e2e"
cp "$tests_build/tests/win32/zsm_test_service.exe" "$tests_build/tests/win32/zsm_list_services.exe" \
  "$tests_build/tests/win32/zsm_wait_for_exit.exe" "$tests_build/tests/win32/zsm_announce_taskbar.exe" \
  "$WINEPREFIX/drive_c/zsm-e2e/"
running=ZsmE2eRunning
stopped=ZsmE2eStopped
# Each test service logs the starts and stop requests it is given (C:\zsm-e2e\NAME.log).
for service in "$running:Zelkor e2e running" "$stopped:Zelkor e2e stopped"; do
  wine_out sc create "${service%%:*}" binpath= "C:\\zsm-e2e\\zsm_test_service.exe --log C:\\zsm-e2e\\${service%%:*}.log" \
    displayname= "${service#*:}" >/dev/null || fail "cannot register ${service%%:*}"
done
# A service never started has no log yet: that reads as nothing logged.
service_log() { { tr -d '\r' <"$WINEPREFIX/drive_c/zsm-e2e/$1.log"; } 2>/dev/null | paste -sd ' '; }
service_state() { wine_out sc query "$1" | awk '/STATE/ {print $4; exit}'; }
wine_out sc start "$running" >/dev/null
is_state() { [ "$(service_state "$1")" = "$2" ]; }
wait_for 20 is_state "$running" RUNNING || fail "$running did not start"
is_state "$stopped" STOPPED || fail "$stopped is not stopped"

# The running service first, so it is the first service item of the tray menu.
zsm_write_services_file "$cwd/services.xml" "$running:Zelkor e2e running" "$stopped:Zelkor e2e stopped"
cp "$cwd/services.xml" "$artefacts/services.xml.before"

# --- Start from the shortcut ----------------------------------------------------------------------
main_window() { xdotool search --onlyvisible --name '^Zelkor Service Monitor$' 2>/dev/null | head -1; }
docked_icon() { xwininfo -tree -id "$zsm_tray_panel" 2>/dev/null | awk '/"explorer.exe"/ {print $1; exit}'; }
start_time=$(date +%s%N)
# From another directory: only the shortcut's own working directory leads the program to its list.
(cd "$artefacts" && exec wine start /unix "$shortcut") </dev/null >"$artefacts/start.log" 2>&1 || fail "the shortcut did not start"
wait_for 30 has_output docked_icon || fail "the tray icon did not dock"
dock_ms=$((($(date +%s%N) - start_time) / 1000000))
pass "tray icon docked $dock_ms ms after start"
icon="$(docked_icon)"
wait_for 20 has_output main_window || fail "the main window did not show"
window="$(main_window)"
program_pid="$(xprop -id "$window" _NET_WM_PID | awk '{print $3}')"
[ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null || fail "cannot tell the program's process"
# The shell hands back no process for a shortcut: a helper holds the program's and tells its exit code.
timeout 300 wine 'C:\zsm-e2e\zsm_wait_for_exit.exe' zelkor-service-monitor.exe </dev/null >"$artefacts/exit-code.txt" 2>/dev/null &
waiter=$!
wait_for 20 grep -q '^waiting' "$artefacts/exit-code.txt" || fail "cannot wait for the program's process"

state="$(xprop -id "$window" _NET_WM_STATE)"
case "$state" in
  *_NET_WM_STATE_SKIP_TASKBAR*) pass "the main window has no taskbar entry (_NET_WM_STATE_SKIP_TASKBAR)" ;;
  *) fail "the main window has a taskbar entry: $state" ;;
esac
sleep 1  # lets the first refresh paint
import -window "$window" "$artefacts/main-window.png" || fail "no screenshot of the window"

# --- Tray: left and double clicks, the menu, a service item ----------------------------------------
program_windows() {
  local id
  for id in $(xwininfo -root -children | awk '/"zelkor-service-monitor.exe"/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done
}
popup_window() { program_windows | grep -vx "$(printf '0x%x' "$window")" | head -1; }
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$((X + WIDTH / 2))
icon_y=$((Y + HEIGHT / 2))
# What a click could change of the main window: whether it is mapped, and its window manager state.
window_state() { { xwininfo -id "$window" | grep 'Map State'; xprop -id "$window" WM_STATE _NET_WM_STATE; } 2>&1; }
# clicks_do_nothing: a left click and a double click on the icon open no window and leave the main
# window as it was, watched for two seconds; then a right click, whose menu comes after whatever the
# earlier clicks did, and the main window is still as it was. Leaves the tray menu open.
clicks_do_nothing() {
  local before deadline
  before="$(window_state)"
  xdotool mousemove --sync "$icon_x" "$icon_y" click 1 sleep 0.5 click --repeat 2 --delay 80 1 ||
    fail "xdotool could not click the tray icon"
  deadline=$((SECONDS + 2))
  while [ $SECONDS -le $deadline ]; do
    has_output popup_window && fail "a left or double click on the tray icon opened a window"
    [ "$(window_state)" = "$before" ] || fail "a left or double click changed the main window: $(window_state)"
    sleep 0.1
  done
  open_tray_menu || fail "a right click on the tray icon opened no menu"
  [ "$(window_state)" = "$before" ] || fail "a left or double click changed the main window: $(window_state)"
}

# open_tray_menu: right click on the icon; sets menu_* to the open menu's geometry.
open_tray_menu() {
  xdotool mousemove --sync "$icon_x" "$icon_y" click 3
  wait_for 10 has_output popup_window || return 1
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$(popup_window)")"
  menu_x=$X menu_y=$Y menu_w=$WIDTH menu_h=$HEIGHT
}
# Wine's menus here: a 3-pixel top and 2-pixel bottom margin; the two fixed items ("Configuration" and
# the separator) with the margins take 32 pixels, and the service items share the rest equally.
fixed_items_height=32
click_menu_configuration() { xdotool mousemove --sync $((menu_x + menu_w / 2)) $((menu_y + 12)) sleep 0.2 click 1; }
click_menu_service() {  # 0-based index among the service items
  local count="$1" index="$2" item_h
  item_h=$(((menu_h - fixed_items_height) / count))
  xdotool mousemove --sync $((menu_x + menu_w / 2)) $((menu_y + fixed_items_height - 2 + index * item_h + item_h / 2)) \
    sleep 0.2 click 1
}

clicks_do_nothing
pass "left and double clicks on the tray icon do nothing while the window shows"
pass "a right click opens the tray menu"
import -window root "$artefacts/tray-menu.png" || fail "no screenshot of the menu"
click_menu_service 2 0
wait_for 15 is_state "$running" STOPPED || fail "clicking the running service's item did not stop it"
pass "clicking $running in the tray menu stopped it (sc query)"
is_state "$stopped" STOPPED || fail "the stopped service was touched"
[ "$(service_log "$running")" = "start stop" ] || fail "$running was given: $(service_log "$running")"
[ -z "$(service_log "$stopped")" ] || fail "requests reached the stopped service: $(service_log "$stopped")"
pass "the stop request reached $running, and no request reached $stopped"
has_output popup_window && fail "the menu stayed open after the click"
cmp -s "$cwd/services.xml" "$artefacts/services.xml.before" || fail "the services file changed"

# --- Minimize to the tray, "Configuration" brings it back -------------------------------------------
window_viewable() { xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; }
window_hidden() { ! window_viewable && ! xprop -id "$window" WM_STATE 2>/dev/null | grep -q Iconic; }
xdotool windowminimize "$window"
wait_for 10 window_hidden || fail "minimizing did not hide the window to the tray"
pass "minimizing hides the window to the tray"
# Nor do they bring back the hidden window; the right click then opens the menu again.
clicks_do_nothing
pass "left and double clicks on the tray icon do nothing while the window is hidden"
# Started behind the program's back while the window is hidden: the show's refresh tells it in the
# tray icon's balloon. Wine shows the balloon (title and text, without the picture) below its icon
# for 10 seconds; a click on it sends the program nothing, so only its appearance is checked here.
explorer_windows() {  # the visible top-level windows of Wine's explorer, but its input method's
  local id
  for id in $(xwininfo -root -children | awk '/"explorer.exe"/ && !/"Default IME"/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done
}
explorer_before_balloon="$(explorer_windows)"
icon_h="$(xwininfo -id "$icon" | awk '/^  Height:/ {print $2}')"
wine_out sc start "$running" >/dev/null
wait_for 20 is_state "$running" RUNNING || fail "$running did not start behind the program's back"
click_menu_configuration
wait_for 10 window_viewable || fail "\"Configuration\" did not bring the window back"
state="$(xprop -id "$window" _NET_WM_STATE)"
case "$state" in
  *_NET_WM_STATE_HIDDEN*) fail "the window came back minimized: $state" ;;
  *_NET_WM_STATE_SKIP_TASKBAR*) ;;
  *) fail "the window came back with a taskbar entry: $state" ;;
esac
pass "\"Configuration\" brings the window back, off the taskbar"
# The balloon is a window of Wine's explorer that was not there before the start, with its stem at the
# middle of the program's icon (Wine points it there): across, its box takes in the icon's middle;
# up or down, it reaches to within the icon's height of it.
balloon_window() {
  local id left top width height
  for id in $(explorer_windows); do
    grep -qx "$id" <<<"$explorer_before_balloon" && continue
    read -r left top width height < <(xwininfo -id "$id" |
      awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} /^  Width:/ {w = $2}
           /^  Height:/ {h = $2} END {print x, y, w, h}')
    [ "$left" -le "$icon_x" ] && [ "$icon_x" -le $((left + width)) ] &&
      [ $((top - icon_h)) -le "$icon_y" ] && [ "$icon_y" -le $((top + height + icon_h)) ] && echo "$id"
  done | head -1
}
wait_for 10 has_output balloon_window || {
  for id in $(explorer_windows); do xwininfo -id "$id" | grep -E 'Window id|Absolute|Width|Height'; done
  fail "no balloon at the tray icon (${icon_x},${icon_y}) told that $running is running again"
}
import -window root "$artefacts/balloon.png" || fail "no screenshot of the balloon"
pass "a start behind the program's back shows the tray icon's balloon at the icon (balloon.png: $(xwininfo -id "$(balloon_window)" | awk '/geometry/ {print $2}'))"

# --- A second copy of the same list ------------------------------------------------------------------
# Started from the shortcut again while the window is hidden in the tray: it brings the first copy's
# window forward and ends; one process, one icon, the file untouched.
xdotool windowminimize "$window"
wait_for 10 window_hidden || fail "minimizing did not hide the window to the tray again"
docked_icons() { xwininfo -tree -id "$zsm_tray_panel" 2>/dev/null | grep -c '"explorer.exe"'; }
cp -p "$cwd/services.xml" "$artefacts/services.xml.before-second"
(cd "$cwd" && timeout 30 wine start /wait /unix "$shortcut") </dev/null >"$artefacts/second-copy.log" 2>&1 ||
  fail "the second copy of the list did not end by itself"
wait_for 10 window_viewable || fail "the second copy did not bring the first copy's window forward"
kill -0 "$program_pid" 2>/dev/null || fail "the first copy ended"
[ "$(docked_icons)" = 1 ] || fail "$(docked_icons) tray icons after the second start"
[ "$(xdotool search --onlyvisible --name '^Zelkor Service Monitor$' | wc -l)" = 1 ] || fail "two main windows"
cmp -s "$cwd/services.xml" "$artefacts/services.xml.before-second" &&
  ! [ "$cwd/services.xml" -nt "$artefacts/services.xml.before-second" ] || fail "the second copy wrote services.xml"
pass "a second copy of the list brings the first one's window forward and ends, touching nothing"
import -window root "$artefacts/after-second-copy.png"

# settled_origin WINDOW: "X=… Y=…", the window's absolute position on the screen (xdotool's own
# answer counts the window manager's frame twice), once the window manager has stopped placing it.
settled_origin() {
  local previous="" current
  for _ in $(seq 50); do
    current="$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print "X=" x " Y=" y}')"
    [ "$current" = "$previous" ] && break
    previous="$current"
    sleep 0.2
  done
  echo "$current"
}

# --- The add-services dialog ------------------------------------------------------------------------
# What Wine's manager lists, in its order: the dialog's left list shows exactly this.
wine_out 'C:\zsm-e2e\zsm_list_services.exe' >"$artefacts/listed-services.txt"
first_listed="$(sed -n 1p "$artefacts/listed-services.txt")"
second_listed="$(sed -n 2p "$artefacts/listed-services.txt")"
[ -n "$second_listed" ] || fail "Wine's manager lists fewer than two services"

eval "$(settled_origin "$window")"
win_x=$X win_y=$Y
echo "wine-e2e: the main window's client area stands at $win_x,$win_y"
# popup_menu_click ITEM: the ITEM-th (0-based) of a two-item popup menu such as the list's.
popup_menu_click() {
  wait_for 10 has_output popup_window || return 1
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$(popup_window)")"
  local item_h=$(((HEIGHT - 5) / 2))
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 3 + "$1" * item_h + item_h / 2)) sleep 0.2 click 1
}
xdotool mousemove --sync $((win_x + 300)) $((win_y + 200)) click 3
popup_menu_click 0 || fail "the list's context menu did not open"
dialog_window() { xdotool search --onlyvisible --name '^AddServiceF$' 2>/dev/null | head -1; }
wait_for 10 has_output dialog_window || fail "\"Add Service\" opened no dialog"
dialog="$(dialog_window)"
eval "$(settled_origin "$dialog")"
dlg_x=$X dlg_y=$Y
echo "wine-e2e: the dialog's client area stands at $dlg_x,$dlg_y"
# At the design's pixels (96 dpi): "Retrieve Services", the two lists, "Salvar".
xdotool mousemove --sync $((dlg_x + 300)) $((dlg_y + 16)) click 1
sleep 2
import -window "$dialog" "$artefacts/add-service-dialog.png" || fail "no screenshot of the dialog"
# The first entry by a click and Enter.
xdotool mousemove --sync $((dlg_x + 60)) $((dlg_y + 48 + 2 + 6)) click 1 sleep 0.3 key Return
sleep 0.5
# The second entry by a real drag onto the right list.
xdotool mousemove --sync $((dlg_x + 60)) $((dlg_y + 48 + 2 + 20)) sleep 0.2 mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove --sync $((dlg_x + 60 + step * 60)) $((dlg_y + 70 + step * 8))
  sleep 0.05
done
xdotool mousemove --sync $((dlg_x + 530)) $((dlg_y + 140)) sleep 0.2 mouseup 1
sleep 0.5
import -window "$dialog" "$artefacts/add-service-dialog-picked.png"
xdotool mousemove --sync $((dlg_x + 635 + 37)) $((dlg_y + 239 + 12)) click 1
wait_for 10 bash -c "! xwininfo -id $dialog 2>/dev/null | grep -q IsViewable" || fail "\"Salvar\" did not close the dialog"
zsm_write_services_file "$artefacts/services.xml.expected-added" "$running:Zelkor e2e running" \
  "$stopped:Zelkor e2e stopped" "${first_listed%%$'\t'*}:${first_listed#*$'\t'}" \
  "${second_listed%%$'\t'*}:${second_listed#*$'\t'}"
cmp "$cwd/services.xml" "$artefacts/services.xml.expected-added" ||
  fail "services.xml after \"Salvar\" is not as expected (see $artefacts)"
cp "$cwd/services.xml" "$artefacts/services.xml.added"
pass "one service picked by Enter and one by a drag reached services.xml byte for byte"
sleep 1
import -window "$window" "$artefacts/main-window-added.png"

# --- Remove ------------------------------------------------------------------------------------------
# The first row (the running test service): selected by a click on its caption, then "Remove".
# Once the window has taken the dialog's rows in: on a busy machine an earlier click can get lost.
# The 30-second refresh may fall between the click and "Remove": the row stays selected across it,
# so one attempt must do.
sleep 2
zsm_write_services_file "$artefacts/services.xml.expected-removed" "$stopped:Zelkor e2e stopped" \
  "${first_listed%%$'\t'*}:${first_listed#*$'\t'}" "${second_listed%%$'\t'*}:${second_listed#*$'\t'}"
removed() { cmp -s "$cwd/services.xml" "$artefacts/services.xml.expected-removed"; }
xdotool mousemove --sync $((win_x + 40)) $((win_y + 30)) click 1 sleep 1 click 3
popup_menu_click 1 || fail "the list's context menu did not open on the row"
wait_for 10 removed || fail "\"Remove\" did not take the first service out of services.xml"
pass "\"Remove\" took the selected service out of services.xml"
sleep 1
import -window root "$artefacts/desktop.png"

# A right click on the list's column header opens the list's menu too.
xdotool mousemove --sync $((win_x + 40)) $((win_y + 8)) click 3
wait_for 10 has_output popup_window || fail "a right click on the column header opened no menu"
import -window root "$artefacts/header-menu.png"
header_menu="$(popup_window)"
# Dismissed by a click on the list's empty part, below the rows.
xdotool mousemove --sync $((win_x + 300)) $((win_y + 200)) click 1
wait_for 10 bash -c "! xwininfo -id $header_menu 2>/dev/null | grep -q IsViewable" ||
  fail "the header's menu did not close"
pass "a right click on the column header opens the list's menu"

# --- A new taskbar, a new notification area -----------------------------------------------------
# Wine's shell never announces a new taskbar; the helper does, as Explorer does after a restart. The
# icon must then be docked exactly once and the window still without a taskbar entry.
icon_count() { xwininfo -tree -id "$zsm_tray_panel" 2>/dev/null | grep -c '"explorer.exe"'; }
wine_out 'C:\zsm-e2e\zsm_announce_taskbar.exe' || fail "cannot announce a new taskbar"
sleep 2
[ "$(icon_count)" -eq 1 ] || fail "after a new taskbar was announced $(icon_count) icons are docked"
case "$(xprop -id "$window" _NET_WM_STATE)" in
  *_NET_WM_STATE_SKIP_TASKBAR*) ;;
  *) fail "after a new taskbar was announced the window has a taskbar entry" ;;
esac
pass "a new taskbar announced (TaskbarCreated) leaves one icon docked and no taskbar entry"
zsm_restart_xembed_tray "$artefacts" || fail "cannot restart the notification area"
wait_for 20 has_output docked_icon || fail "the icon did not dock in the restarted notification area"
[ "$(icon_count)" -eq 1 ] || fail "$(icon_count) icons are docked in the restarted notification area"
icon="$(docked_icon)"
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$((X + WIDTH / 2))
icon_y=$((Y + HEIGHT / 2))
open_tray_menu || fail "the tray menu did not open from the icon in the restarted notification area"
import -window root "$artefacts/tray-restarted-menu.png"
click_menu_configuration  # the window is shown already: this only closes the menu
no_popup() { ! has_output popup_window; }
wait_for 10 no_popup || fail "the tray menu stayed open after \"Configuration\""
pass "the icon docks again in a restarted notification area and its menu opens"

# --- Closing ends the program ---------------------------------------------------------------------
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 || fail "xdotool could not close the window"
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for 15 program_ended || fail "closing the window did not end the program"
waiter_ended() { ! kill -0 "$waiter" 2>/dev/null; }
wait_for 15 waiter_ended || fail "the program's exit code was not told"
status="$(sed -n 2p "$artefacts/exit-code.txt" | tr -d '\r')"
[ "$status" = 0 ] || fail "the program ended with exit code ${status:-unknown} when its window was closed"
wait_for 10 bash -c "[ -z \"\$(xwininfo -tree -id $zsm_tray_panel 2>/dev/null | awk '/\"explorer.exe\"/')\" ]" ||
  fail "the tray icon stayed after the end"
pass "closing the window ends the program with status 0 and takes the icon out of the tray"

# --- Starting and stopping through sc.exe elevated --------------------------------------------------
# The test build's manager refuses starts and stops with "access denied", as Windows refuses an
# unelevated administrator; its clicks must then go through sc.exe run with the "runas" verb.
refused_dir="$WINEPREFIX/drive_c/zsm-e2e/refused"
mkdir -p "$refused_dir"
# Under the program's own file name, which the window lookups above go by.
cp "$tests_build/app/zelkor-service-monitor-refused-rights.exe" "$refused_dir/zelkor-service-monitor.exe"
wine_out sc start "$running" >/dev/null
wait_for 20 is_state "$running" RUNNING || fail "$running did not start again"
is_state "$stopped" STOPPED || fail "$stopped is not stopped"
zsm_write_services_file "$refused_dir/services.xml" "$running:Zelkor e2e running" "$stopped:Zelkor e2e stopped"
(cd "$refused_dir" && exec wine zelkor-service-monitor.exe) </dev/null >"$artefacts/refused-rights.log" 2>&1 &
wait_for 30 has_output docked_icon || fail "the test build's tray icon did not dock"
wait_for 20 has_output main_window || fail "the test build's main window did not show"
window="$(main_window)"
program_pid="$(xprop -id "$window" _NET_WM_PID | awk '{print $3}')"
icon="$(docked_icon)"
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$((X + WIDTH / 2))
icon_y=$((Y + HEIGHT / 2))
sleep 1
open_tray_menu || fail "the test build's tray menu did not open"
click_started=$(date +%s%N)
click_menu_service 2 1
wait_for 30 is_state "$stopped" RUNNING || fail "clicking the stopped service did not start it through sc.exe"
pass "a refused start went through sc.exe elevated: $stopped runs (sc query), $((($(date +%s%N) - click_started) / 1000000)) ms after the click"
is_state "$running" RUNNING || fail "the running service was touched by the start"
open_tray_menu || fail "the test build's tray menu did not open again"
# Both run now; the started one keeps the picture of the reading taken while it was still starting.
import -window root "$artefacts/refused-rights-tray-menu.png"
click_menu_service 2 0
wait_for 30 is_state "$running" STOPPED || fail "clicking the running service did not stop it through sc.exe"
pass "a refused stop went through sc.exe elevated: $running is stopped (sc query)"
# Alt+F4 again if the first one went to a window that was not yet active (a busy machine).
for _ in 1 2 3; do
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  wait_for 10 program_ended && break
done
program_ended || fail "closing the test build's window did not end it"
wine_out sc stop "$stopped" >/dev/null

# --- Linux machines, through Windows' ssh ----------------------------------------------------------
# The private systemd manager, the loopback sshd and the relay behind the stand-in ssh.exe, which
# the program finds where Windows' OpenSSH Client puts it.
source "$ZSM_ROOT/scripts/lib/systemd-peers.sh"
zsm_start_systemd_peers 50 zsm-wine-e2e-linux || fail "the private systemd manager or the loopback sshd did not start"
trap 'zsm_stop_ssh_relay; zsm_stop_systemd_peers; stop_all' EXIT
zsm_start_ssh_relay || fail "the ssh relay did not start"
linux_ctl() {
  (
    eval "$("$ZSM_SYSTEMD_FIXTURES/zsm-systemd-fixture" env "$peers_work/manager")"
    export XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS
    timeout 20 systemctl --user "$@"
  )
}
linux_state() { [ "$(linux_ctl is-active zsm-sleeper.service)" = "$1" ]; }
linux_ctl start zsm-sleeper.service || fail "cannot start zsm-sleeper.service on the private manager"
ssh_folder="$WINEPREFIX/drive_c/windows/system32/OpenSSH"
mkdir -p "$ssh_folder"
cp "$tests_build/tests/win32/zsm_ssh_standin.exe" "$ssh_folder/ssh.exe"
echo "$ssh_relay_port" >"$ssh_folder/relay-port.txt"
rm -f "$ssh_folder/invocations.txt"
cp "$tests_build/tests/win32/zsm_window_rows.exe" "$WINEPREFIX/drive_c/zsm-e2e/"

# The stream and the D-Bus client through the stand-in, the real peer included.
zsm_say "Windows' ssh and the D-Bus client under Wine, against the private manager"
(cd "$tests_build/tests/win32" && ZSM_TEST_SSH_RELAY_PORT="$ssh_relay_port" timeout 120 wine zsm_win32_ssh_bridge_tests.exe \
  </dev/null >"$artefacts/ssh-bridge-tests.log" 2>&1) || { cat "$artefacts/ssh-bridge-tests.log"; fail "the ssh stream's tests failed"; }
grep -q '\[  PASSED  \] 5 tests' "$artefacts/ssh-bridge-tests.log" || { cat "$artefacts/ssh-bridge-tests.log"; fail "not every ssh stream test ran"; }
pass "Windows' ssh stream and the D-Bus client: the handshake and a call through the stand-in, each failure within its bound"
rm -f "$ssh_folder/invocations.txt"
cp "$tests_build/tests/win32/zsm_ssh_standin.exe" "$ssh_folder/ssh.exe"

linux_dir="$WINEPREFIX/drive_c/zsm-e2e/linux"
mkdir -p "$linux_dir"
zsm_write_machine_services_file "$linux_dir/services.xml" "ssh://zsm-fixture-host|zsm-sleeper.service|Zelkor test sleeper" \
  "ssh://zsm-silent-host|zsm-installed.service|Zelkor test installed"
linux_started=$(date +%s%N)
(cd "$linux_dir" && exec wine "$installed") </dev/null >"$artefacts/linux-machines.log" 2>&1 &
wait_for 30 has_output docked_icon || fail "the tray icon did not dock with a list of Linux machines"
wait_for 20 has_output main_window || fail "the main window did not show with a list of Linux machines"
window="$(main_window)"
program_pid="$(xprop -id "$window" _NET_WM_PID | awk '{print $3}')"
rows() { wine_out 'C:\zsm-e2e\zsm_window_rows.exe' 'Zelkor Service Monitor'; }
# row_shows MACHINE PICTURE [PATH]: the list's row of that machine shows the state picture (1 running,
# 2 stopped or unreachable) and the path.
row_shows() {
  rows | awk -F'\t' -v machine="$1" -v picture="$2" -v path="${3:-}" \
    '$1 == "view" && $4 == machine && $2 == picture && (path == "" || index($5, path) == 1) {found = 1} END {exit !found}'
}
wait_for 30 row_shows ssh://zsm-fixture-host 1 /bin/sleep || {
  rows >&2
  fail "the ssh:// row does not show zsm-sleeper.service running with its path"
}
pass "an ssh:// row shows the unit running with its path, $((($(date +%s%N) - linux_started) / 1000000)) ms after start: $(rows | awk -F'\t' '$4 == "ssh://zsm-fixture-host" {print $5}')"
silent_invocations() { grep -c 'zsm-silent-host' "$ssh_folder/invocations.txt" 2>/dev/null; }
wait_for 30 row_shows ssh://zsm-silent-host 2 || { rows >&2; fail "the silent host's row does not read stopped"; }
silent_read=$((($(date +%s%N) - linux_started) / 1000000))
[ "$(silent_invocations)" -ge 1 ] || fail "ssh was never started for the silent host"
import -window "$window" "$artefacts/linux-machines.png"
[ "$silent_read" -lt 15000 ] || fail "the silent host took $silent_read ms to read unreachable"
pass "a silent host reads unreachable ${silent_read} ms after start (the first refresh waits for it)"
grep -F 'zsm-fixture-host systemd-stdio-bridge' "$ssh_folder/invocations.txt" | head -1 | tr -d '\r' |
  grep -qF '\OpenSSH\ssh.exe" -a -xT -o ClearAllForwardings=yes -o PermitLocalCommand=no -o BatchMode=yes -o ConnectTimeout=5 -o ControlMaster=no -o ControlPath=none -- ssh://zsm-fixture-host systemd-stdio-bridge' ||
  fail "ssh.exe was started with another command line: $(head -1 "$ssh_folder/invocations.txt")"
pass "the system's ssh.exe got exactly the bridge's command line"

icon="$(docked_icon)"
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$((X + WIDTH / 2))
icon_y=$((Y + HEIGHT / 2))
silent_before=$(silent_invocations)
open_tray_menu || fail "the tray menu did not open over the Linux machines"
linux_click=$(date +%s%N)
click_menu_service 2 0
wait_for 20 linux_state inactive || fail "clicking the Linux unit's item did not stop it (the manager says $(linux_ctl is-active zsm-sleeper.service))"
pass "a tray click stopped zsm-sleeper.service on the Linux machine (systemctl is-active: inactive), $((($(date +%s%N) - linux_click) / 1000000)) ms after the click"
wait_for 20 row_shows ssh://zsm-fixture-host 2 || fail "the row did not turn stopped"
open_tray_menu || fail "the tray menu did not open again over the Linux machines"
click_menu_service 2 0
wait_for 20 linux_state active || fail "clicking the Linux unit's item did not start it again"
wait_for 20 row_shows ssh://zsm-fixture-host 1 /bin/sleep || fail "the row did not turn running again"
pass "a second tray click started it again, and the row follows"
[ "$(silent_invocations)" = "$silent_before" ] ||
  fail "the silent host was asked again while paused ($silent_before, then $(silent_invocations) ssh starts)"
pass "the silent host stays paused: no new ssh for it through the clicks' refreshes"

# "Retrieve Services" of a Linux machine, in the add-services dialog.
eval "$(settled_origin "$window")"
win_x=$X win_y=$Y
xdotool mousemove --sync $((win_x + 300)) $((win_y + 200)) click 3
popup_menu_click 0 || fail "the list's context menu did not open over the Linux machines"
wait_for 10 has_output dialog_window || fail "\"Add Service\" opened no dialog"
dialog="$(dialog_window)"
eval "$(settled_origin "$dialog")"
dlg_x=$X dlg_y=$Y
xdotool mousemove --sync $((dlg_x + 14)) $((dlg_y + 16)) click 1 sleep 0.3
xdotool mousemove --sync $((dlg_x + 180)) $((dlg_y + 16)) click 1 sleep 0.2 type --delay 20 'ssh://zsm-fixture-host'
xdotool mousemove --sync $((dlg_x + 300)) $((dlg_y + 16)) click 1
dialog_entries() { wine_out 'C:\zsm-e2e\zsm_window_rows.exe' AddServiceF | awk -F'\t' '$1 == "box0"'; }
# The entries are the units' descriptions.
lists_linux_units() { dialog_entries | grep -q 'Zelkor bulk test service 050' && dialog_entries | grep -q 'Zelkor test sleeper'; }
wait_for 30 lists_linux_units || {
  import -window "$dialog" "$artefacts/retrieve-linux.png"
  dialog_entries | head >&2
  fail "\"Retrieve Services\" did not list the Linux machine's units"
}
import -window "$dialog" "$artefacts/retrieve-linux.png"
pass "\"Retrieve Services\" lists the Linux machine's services ($(dialog_entries | wc -l) entries)"
dialog_closed() { ! xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable; }
xdotool windowactivate --sync "$dialog" key --clearmodifiers Escape
wait_for 5 dialog_closed || xdotool windowactivate --sync "$dialog" key --clearmodifiers alt+F4
wait_for 10 dialog_closed || fail "the dialog did not close"
for _ in 1 2 3; do
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  wait_for 10 program_ended && break
done
program_ended || fail "closing the window over the Linux machines did not end the program"
no_ssh_left() { ! wine_out tasklist | grep -qi 'ssh\.exe'; }
wait_for 10 no_ssh_left || fail "ssh.exe outlived the program: $(wine_out tasklist | grep -i ssh)"
pass "the program ended, and every ssh.exe with it"
zsm_stop_ssh_relay
zsm_stop_systemd_peers
trap stop_all EXIT

# --- Uninstalling, and installing without the start at sign-in -----------------------------------
timeout 120 wine "$program_files/Zelkor Service Monitor/uninstall.exe" /S </dev/null >/dev/null 2>&1 ||
  fail "the silent uninstaller failed"
uninstalled() { [ ! -e "$installed" ] && [ ! -e "$shortcut" ] && [ ! -e "$startup_shortcut" ]; }
wait_for 60 uninstalled || fail "the uninstaller left the program or a shortcut behind"
[ -f "$cwd/services.xml" ] || fail "the uninstaller took the watched list away"
pass "the uninstaller removed the program and both shortcuts, and kept services.xml"
timeout 120 wine "$setup" /S /NOAUTOSTART </dev/null >/dev/null 2>&1 || fail "the silent installer with /NOAUTOSTART failed"
wait_for 30 test -f "$shortcut" || fail "/S /NOAUTOSTART made no Start-menu shortcut"
[ ! -e "$startup_shortcut" ] || fail "/NOAUTOSTART still made the Startup shortcut"
pass "/S /NOAUTOSTART installs without the Startup shortcut"

echo "wine-e2e: screenshots in $artefacts"
