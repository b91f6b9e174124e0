#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program in a StatusNotifier notification area, as on KDE Plasma, LXQt, Xfce or GNOME with
# AppIndicator: Xfce's panel hosts the icon and draws the menu the program exports over D-Bus (the
# program's own menu window is never shown there). Checks that the icon registers with the watcher,
# that a right click on it opens the menu, that a tick falling due while the menu is open leaves its
# items alone, that a left click (the host's "Activate", as for Enter) opens no menu, that clicking
# the running service's item stops it (on the private manager's bus), and
# that minimizing hides the window and "Configuration" brings it back. Then the same program started
# before the panel: once the panel comes, the icon registers with it and its menu works. Runs the
# test build of the program with a 12-second periodic check. Screenshots and logs are kept under $ZSM_BUILD_ROOT/e2e-statusnotifier.
set -uo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$ZSM_ROOT/scripts/lib/desktop.sh"

zsm_install_packages "${ZSM_DESKTOP_PACKAGES[@]}" "${ZSM_STATUSNOTIFIER_PACKAGES[@]}" || exit 1
if [ "$(id -u)" -ne 0 ]; then
  echo "e2e-statusnotifier: the private systemd manager needs root" >&2
  exit 1
fi

zsm_e2e_prepare e2e-statusnotifier || exit 1

running_unit=zsm-sleeper.service
stopped_unit=zsm-undescribed.service
# Long enough that the held tick, which follows the click within a second, cannot be mistaken for an
# ordinary one (see below).
interval_ms=12000

trap zsm_desktop_stop EXIT
program_log="$artefacts/program.log"
fail() {
  echo "e2e-statusnotifier: FAIL: $*" >&2
  [ -f "$program_log" ] && sed 's/^/  program: /' "$program_log" >&2
  exit 1
}
pass() { echo "e2e-statusnotifier: ok: $*"; }

zsm_desktop_start "$ZSM_ROOT/tests/fixtures/systemd/units" "$artefacts" statusnotifier ||
  fail "the desktop, its StatusNotifier host or the manager did not start"
pass "Xfce's panel is the StatusNotifierWatcher and its host"
zsm_manager_ctl start "$running_unit" || fail "cannot start $running_unit"
[ "$(zsm_manager_ctl is-active "$stopped_unit")" = inactive ] || fail "$stopped_unit should be stopped"

cwd="$zsm_desktop_work/cwd"
mkdir -p "$cwd"
zsm_write_services_file "$cwd/services.xml" "$running_unit:Zelkor test sleeper" "$stopped_unit:Zelkor test undescribed"

# Every request that reaches the manager from here on is recorded.
monitor_log="$artefacts/manager-bus-calls.log"
zsm_bus_monitor_start "$monitor_log" || fail "cannot monitor the manager's bus"

start_time=$(date +%s%N)
ZSM_TEST_CHECK_INTERVAL_MS=$interval_ms \
  zsm_program_start "$build/app/zelkor-service-monitor-test-hooks" "$cwd" "$artefacts/program.log" ||
  fail "the program did not start"
wait_for 20 has_output zsm_statusnotifier_items || fail "the icon did not register with the StatusNotifierWatcher"
item="$(zsm_statusnotifier_items | head -1)"
pass "the icon registered as $item $((($(date +%s%N) - start_time) / 1000000)) ms after start"
item_bus="${item%%/*}"
menu_path="$(zsm_session_gdbus call --session -d "$item_bus" -o "/${item#*/}" -m org.freedesktop.DBus.Properties.Get \
  org.kde.StatusNotifierItem Menu | grep -o "'[^']*'" | tr -d "'")"
[ -n "$menu_path" ] || fail "the item exports no menu"

# The ids of the exported menu's items, as the host reads them: a rebuild gives new ids.
menu_ids() {
  zsm_session_gdbus call --session -d "$item_bus" -o "$menu_path" -m com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' |
    grep -o '<([0-9]*' | tr -d '<(' | tr '\n' ' '
}
menu_labels() {
  zsm_session_gdbus call --session -d "$item_bus" -o "$menu_path" -m com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' |
    grep -o "'label': <'[^']*'>" | sed "s/'label': <'//; s/'>//" | paste -sd '|'
}
wait_for 10 has_output zsm_main_window || fail "the main window did not show"
window="$(zsm_main_window)"
menu_has_services() { [ "$(menu_labels)" = "Configuration|Zelkor test sleeper|Zelkor test undescribed" ]; }
wait_for 10 menu_has_services || fail "the exported menu is not Configuration and the two services: $(menu_labels)"
pass "the exported menu holds \"Configuration\" and the two services"

now_ms() { date +%s%3N; }
# wait_until_ms TIME_MS COMMAND...: polls until the command succeeds, up to that moment at most.
wait_until_ms() {
  local deadline="$1"
  shift
  until "$@"; do
    [ "$(now_ms)" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# While the menu is closed, a tick rebuilds its items. When it was seen tells the ticks' rhythm: the
# later ticks fall due a whole number of intervals after it.
before="$(menu_ids)"
ids_changed() { [ "$(menu_ids)" != "$before" ]; }
wait_for $((interval_ms / 1000 * 2 + 2)) ids_changed || fail "no tick rebuilt the closed menu"
tick_seen_ms=$(now_ms)
pass "a tick rebuilds the closed menu's items"

# The icon is the first and only one at the left end of the panel, along the top edge: sets icon_x
# and icon_y, or fails with the panel's window off the screen.
find_icon() {
  local panel
  panel="$(xdotool search --classname '^xfce4-panel$' 2>/dev/null | while read -r id; do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id"; done | head -1)"
  [ -n "$panel" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$panel")"
  icon_x=$((X + 12)) icon_y=$((Y + HEIGHT / 2))
}
find_icon || fail "the panel window is not on the screen"
import -window root "$artefacts/panel.png" || fail "no screenshot of the panel"

# The host's menu: a viewable window of the panel's plugin below the panel.
host_menu() {
  local id
  for id in $(xwininfo -root -children | awk '/"wrapper-2.0"/ {print $1}'); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' || continue
    [ "$(xwininfo -id "$id" | awk '/Height:/ {print $2}')" -gt 20 ] && echo "$id"
  done | head -1
}
xdotool mousemove 400 400 sleep 0.2 mousemove "$icon_x" "$icon_y" click 3
wait_for 10 has_output host_menu || fail "a right click on the icon opened no menu"
open_ids="$(menu_ids)"
opened_ms=$(now_ms)
pass "a right click opens the host's menu"
import -window root "$artefacts/tray-menu.png" || fail "no screenshot of the menu"

# The first tick due a second or more after the menu opened (a coarse timer may fire a little early).
due_ms=$((tick_seen_ms + interval_ms))
while [ $due_ms -lt $((opened_ms + 1000)) ]; do due_ms=$((due_ms + interval_ms)); done

# That tick falls due while the menu is open: its items stay as the user sees them.
sleep_until_ms() { local left=$(($1 - $(now_ms))); [ $left -le 0 ] || sleep "$((left / 1000)).$(printf '%03d' $((left % 1000)))"; }
sleep_until_ms $((due_ms + 1500))
[ "$(menu_ids)" = "$open_ids" ] || fail "a tick replaced the items of the open menu: $open_ids -> $(menu_ids)"
has_output host_menu || fail "the menu closed by itself"
pass "a tick falling due while the menu is open leaves its items alone"

# "Configuration", the separator, then the running service's item.
xdotool key --delay 150 Down Down Return
service_inactive() { [ "$(zsm_manager_ctl is-active "$running_unit")" = inactive ]; }
wait_for 15 service_inactive || fail "clicking the running service's item did not stop it"
pass "clicking $running_unit in the host's menu stopped it on the manager's bus"
# The host never reports this menu closed; the click counts as closing it and the held tick follows
# at once. The window watched ends 4.5 s after the held tick fell due, long before the next ordinary
# tick (one interval after it), so only the held tick can rebuild the menu in it.
ids_moved() { [ "$(menu_ids)" != "$open_ids" ]; }
wait_until_ms $((due_ms + 4500)) ids_moved || fail "the held tick did not follow the click"
pass "the held tick follows the click"
[ "$(zsm_manager_ctl is-active "$stopped_unit")" = inactive ] || fail "the stopped service was touched"
# The monitor saw the stop that was asked for, and no request at all for the other service.
has_output zsm_unit_requests "$monitor_log" "$running_unit" || fail "the bus monitor saw no stop of $running_unit"
requests="$(zsm_unit_requests "$monitor_log" "$stopped_unit")"
[ -z "$requests" ] || fail "requests reached the stopped service: $requests"
pass "no start or stop request reached $stopped_unit"

# A left click sends the item "Activate", as Enter on the focused icon does where the panel lets the
# keyboard reach it: the two cannot be told apart, and a left click does nothing of the program's own,
# so no menu opens, neither the program's nor the host's.
own_menu() {
  local id
  for id in $(xwininfo -root -children | awk '/"zelkor-service-monitor"/ {print $1}'); do
    [ "$(printf '%d' "$id")" = "$window" ] && continue
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id"
  done | head -1
}
xdotool mousemove 400 400 sleep 0.2 mousemove "$icon_x" "$icon_y" click 1
# Long enough for the host's call to reach the program and a menu to be mapped.
sleep 2
import -window root "$artefacts/tray-left-click.png" || fail "no screenshot after the left click"
has_output own_menu && fail "a left click on the icon (Activate) opened the program's menu"
has_output host_menu && fail "a left click on the icon opened the host's menu"
pass "a left click (Activate, as Enter on the focused icon) opens no menu"

# Minimizing hides the window; "Configuration" in the host's menu brings it back off the taskbar.
window_viewable() { xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; }
window_hidden() { ! window_viewable && ! xprop -id "$window" WM_STATE 2>/dev/null | grep -q Iconic; }
xdotool windowminimize "$window"
wait_for 10 window_hidden || fail "minimizing did not hide the window to the tray"
pass "minimizing hides the window to the tray"
xdotool mousemove 400 400 sleep 0.2 mousemove "$icon_x" "$icon_y" click 3
wait_for 10 has_output host_menu || fail "the host's menu did not open again"
xdotool key --delay 150 Down Return
wait_for 10 window_viewable || fail "\"Configuration\" did not bring the window back"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "the window came back with a taskbar button"
pass "\"Configuration\" brings the window back, off the taskbar"
sleep 1
import -window root "$artefacts/desktop.png" || fail "no screenshot of the desktop"

# Closing the window ends the program, and normally: a crash on the way out counts as a failure.
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 || fail "xdotool could not close the window"
zsm_program_wait_end 10 || fail "closing the window did not end the program"
[ "$zsm_program_status" = 0 ] || fail "the program ended with status $zsm_program_status when its window was closed"
pass "closing the window ends the program with status 0"

# A panel that starts after the program, as at sign-in when the program starts first from autostart:
# the icon goes to its StatusNotifier host, and the menu it draws works.
zsm_stop_statusnotifier_panel || fail "Xfce's panel did not leave the bus"
zsm_manager_ctl start "$running_unit" || fail "cannot start $running_unit again"
program_log="$artefacts/program-before-panel.log"
ZSM_TEST_CHECK_INTERVAL_MS=$interval_ms \
  zsm_program_start "$build/app/zelkor-service-monitor-test-hooks" "$cwd" "$program_log" ||
  fail "the program did not start without a panel"
wait_for 10 has_output zsm_main_window || fail "the main window did not show without a panel"
window="$(zsm_main_window)"
# A few of the program's looks for a notification area find none.
sleep 5
kill -0 "$zsm_program_pid" 2>/dev/null || fail "the program ended without a panel"
panel_start_time=$(date +%s%N)
zsm_start_statusnotifier_panel "$artefacts" || fail "Xfce's panel did not start again"
wait_for 20 has_output zsm_statusnotifier_items ||
  fail "the icon did not register with the StatusNotifierWatcher of a panel that started after the program"
item="$(zsm_statusnotifier_items | head -1)"
pass "the icon registered as $item $((($(date +%s%N) - panel_start_time) / 1000000)) ms after the panel started"
item_bus="${item%%/*}"
menu_path="$(zsm_session_gdbus call --session -d "$item_bus" -o "/${item#*/}" -m org.freedesktop.DBus.Properties.Get \
  org.kde.StatusNotifierItem Menu | grep -o "'[^']*'" | tr -d "'")"
[ -n "$menu_path" ] || fail "the item of the later panel exports no menu"
wait_for 10 menu_has_services || fail "the exported menu is not Configuration and the two services: $(menu_labels)"
pass "the exported menu holds \"Configuration\" and the two services"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "the window kept its taskbar button"
pass "the window left the taskbar"

find_icon || fail "the later panel's window is not on the screen"
xdotool mousemove 400 400 sleep 0.2 mousemove "$icon_x" "$icon_y" click 3
wait_for 10 has_output host_menu || fail "a right click on the icon in the later panel opened no menu"
sleep 0.5
import -window root "$artefacts/tray-menu-later-panel.png" || fail "no screenshot of the later panel's menu"
xdotool key --delay 150 Down Down Return
wait_for 15 service_inactive || fail "clicking the running service's item in the later panel's menu did not stop it"
pass "clicking $running_unit in the later panel's menu stopped it"

xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 || fail "xdotool could not close the window"
zsm_program_wait_end 10 || fail "closing the window did not end the program"
[ "$zsm_program_status" = 0 ] || fail "the program ended with status $zsm_program_status when its window was closed"
pass "closing the window ends the program with status 0"
echo "e2e-statusnotifier: screenshots in $artefacts"
