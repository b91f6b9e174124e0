#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a real, if small, desktop: an Xvfb display, the trayer notification area, a
# session bus, and a private systemd manager standing in for the machine's service manager (reached
# through DBUS_SYSTEM_BUS_ADDRESS). Checks that the tray icon docks, that a right click opens the tray
# menu, that clicking the running service's item stops it, and that the window stays off the taskbar.
# Then, walked through AT-SPI, that every control of the main window and the add-services dialog is
# named and each row says its state. Then, with dunst as the desktop's notification service, that a
# service stopped behind the program's back is told in exactly one notification at the next check,
# and that clicking it shows the window.
# Screenshots and logs are kept under $ZSM_BUILD_ROOT/e2e.
set -uo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$ZSM_ROOT/scripts/lib/desktop.sh"

zsm_install_packages "${ZSM_DESKTOP_PACKAGES[@]}" "${ZSM_NOTIFICATION_PACKAGES[@]}" "${ZSM_ACCESSIBILITY_PACKAGES[@]}" ||
  exit 1
if [ "$(id -u)" -ne 0 ]; then
  echo "e2e: the private systemd manager needs root" >&2
  exit 1
fi

zsm_e2e_prepare e2e || exit 1

running_unit=zsm-sleeper.service
stopped_unit=zsm-undescribed.service

trap zsm_desktop_stop EXIT
fail() {
  echo "e2e: FAIL: $*" >&2
  [ -f "$artefacts/program.log" ] && sed 's/^/  program: /' "$artefacts/program.log" >&2
  exit 1
}
pass() { echo "e2e: ok: $*"; }

zsm_desktop_start "$ZSM_ROOT/tests/fixtures/systemd/units" "$artefacts" || fail "the desktop or the manager did not start"
zsm_manager_ctl start "$running_unit" || fail "cannot start $running_unit"
[ "$(zsm_manager_ctl is-active "$stopped_unit")" = inactive ] || fail "$stopped_unit should be stopped"

# The running service first, so it is the first service item of the tray menu.
cwd="$zsm_desktop_work/cwd"
mkdir -p "$cwd"
zsm_write_services_file "$cwd/services.xml" "$running_unit:Zelkor test sleeper" "$stopped_unit:Zelkor test undescribed"
cp "$cwd/services.xml" "$artefacts/services.xml.before"

# One session bus for every copy started here, as a desktop session has: a later copy of a list finds
# the first one on it.
zsm_session_bus_start "$artefacts" || fail "the session bus did not start"

# Every request that reaches the manager from here on is recorded.
monitor_log="$artefacts/manager-bus-calls.log"
zsm_bus_monitor_start "$monitor_log" || fail "cannot monitor the manager's bus"

start_time=$(date +%s%N)
zsm_program_start "$build/app/zelkor-service-monitor" "$cwd" "$artefacts/program.log" || fail "the program did not start"
wait_for 20 has_output zsm_docked_icon || fail "the tray icon did not dock"
pass "tray icon docked $((($(date +%s%N) - start_time) / 1000000)) ms after start"
icon="$(zsm_docked_icon)"

wait_for 10 has_output zsm_main_window || fail "the main window did not show"
window="$(zsm_main_window)"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "the window has a taskbar button"
pass "the window carries _NET_WM_STATE_SKIP_TASKBAR"
sleep 1  # lets the first refresh paint
import -window "$window" "$artefacts/main-window.png" || fail "no screenshot of the window"

# A right click on the icon opens the tray menu: a new visible top-level window of the program.
program_windows() {
  local id
  for id in $(xwininfo -root -children | awk '/"zelkor-service-monitor"/ {print $1}'); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id"
  done
}
menu_window() { program_windows | grep -vx "$(printf '0x%x' "$window")" | head -1; }
eval "$(xdotool getwindowgeometry --shell "$icon")"
# What a click could change of the main window: whether it is mapped, and its window manager state.
window_state() { { xwininfo -id "$window" | grep 'Map State'; xprop -id "$window" WM_STATE _NET_WM_STATE; } 2>&1; }
# clicks_do_nothing: a left click and a double click on the icon open no window and leave the main
# window as it was, watched for two seconds; then a right click, whose menu comes after whatever the
# earlier clicks did, and the main window is still as it was.
clicks_do_nothing() {
  local before deadline
  before="$(window_state)"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1 sleep 0.5 click --repeat 2 --delay 80 1 ||
    fail "xdotool could not click the tray icon"
  deadline=$((SECONDS + 2))
  while [ $SECONDS -le $deadline ]; do
    has_output menu_window && fail "a left or double click on the tray icon opened a window"
    [ "$(window_state)" = "$before" ] || fail "a left or double click changed the main window: $(window_state)"
    sleep 0.1
  done
  xdotool click 3 || fail "xdotool could not right-click the tray icon"
  wait_for 10 has_output menu_window || fail "a right click on the tray icon opened no menu"
  [ "$(window_state)" = "$before" ] || fail "a left or double click changed the main window: $(window_state)"
}
clicks_do_nothing
pass "left and double clicks on the tray icon do nothing while the window shows"
pass "a right click opens the tray menu"
sleep 0.5
import -window root "$artefacts/tray-menu.png" || fail "no screenshot of the menu"

# "Configuration", the separator, then the running service's item.
xdotool key --delay 150 Down Down Return
service_inactive() { [ "$(zsm_manager_ctl is-active "$running_unit")" = inactive ]; }
wait_for 15 service_inactive || fail "clicking the running service's item did not stop it"
pass "clicking $running_unit in the tray menu stopped it on the manager's bus"
[ "$(zsm_manager_ctl is-active "$stopped_unit")" = inactive ] || fail "the stopped service was touched"
# The monitor saw the stop that was asked for, and no request at all for the other service.
has_output zsm_unit_requests "$monitor_log" "$running_unit" || fail "the bus monitor saw no stop of $running_unit"
requests="$(zsm_unit_requests "$monitor_log" "$stopped_unit")"
[ -z "$requests" ] || fail "requests reached the stopped service: $requests"
pass "no start or stop request reached $stopped_unit"
has_output menu_window && fail "the menu stayed open after the click"
sleep 1
import -window root "$artefacts/after-stop.png" || fail "no screenshot after the stop"
cmp -s "$cwd/services.xml" "$artefacts/services.xml.before" || fail "the services file changed"

# Minimizing hides the window to the tray: withdrawn, not iconified.
window_viewable() { xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; }
window_hidden() { ! window_viewable && ! xprop -id "$window" WM_STATE 2>/dev/null | grep -q Iconic; }
xdotool windowminimize "$window"
wait_for 10 window_hidden || fail "minimizing did not hide the window to the tray"
pass "minimizing hides the window to the tray"
# Nor do they bring back the hidden window; the right click then opens the menu again.
clicks_do_nothing
pass "left and double clicks on the tray icon do nothing while the window is hidden"

# "Configuration" brings it back at its normal size, still without a taskbar button.
xdotool key --delay 150 Down Return
wait_for 10 window_viewable || fail "\"Configuration\" did not bring the window back"
state="$(xprop -id "$window" _NET_WM_STATE)"
case "$state" in
  *_NET_WM_STATE_HIDDEN*) fail "the window came back minimized: $state" ;;
  *_NET_WM_STATE_SKIP_TASKBAR*) ;;
  *) fail "the window came back with a taskbar button: $state" ;;
esac
pass "\"Configuration\" brings the window back, off the taskbar"
sleep 1
import -window root "$artefacts/desktop.png" || fail "no screenshot of the desktop"

# A second copy of the same list, started while the window is hidden in the tray, brings the first
# copy's window forward and ends: one process, one tray icon, the file untouched.
xdotool windowminimize "$window"
wait_for 10 window_hidden || fail "minimizing did not hide the window to the tray again"
docked_icons() { xwininfo -tree -id "$zsm_tray_panel" 2>/dev/null | grep -c '"zelkor-service-monitor"'; }
cp -p "$cwd/services.xml" "$artefacts/services.xml.before-second"
second_start() {
  (cd "$1" && exec env DBUS_SESSION_BUS_ADDRESS="$zsm_session_bus" DBUS_SYSTEM_BUS_ADDRESS="$zsm_system_bus" \
    QT_QPA_PLATFORM=xcb timeout 20 "$build/app/zelkor-service-monitor") >>"$artefacts/second-copy.log" 2>&1
}
second_start "$cwd" || fail "the second copy of the list did not end by itself with status 0"
wait_for 10 window_viewable || fail "the second copy did not bring the first copy's window forward"
kill -0 "$zsm_program_pid" 2>/dev/null || fail "the first copy ended"
[ "$(docked_icons)" = 1 ] || fail "$(docked_icons) tray icons after the second start"
[ "$(xdotool search --onlyvisible --name '^Zelkor Service Monitor$' | wc -l)" = 1 ] || fail "two main windows"
cmp -s "$cwd/services.xml" "$artefacts/services.xml.before-second" &&
  ! [ "$cwd/services.xml" -nt "$artefacts/services.xml.before-second" ] || fail "the second copy wrote services.xml"
pass "a second copy of the list brings the first one's window forward and ends, touching nothing"
import -window root "$artefacts/after-second-copy.png"

# A copy started in another directory watches another list and runs beside the first.
other_cwd="$zsm_desktop_work/other-cwd"
mkdir -p "$other_cwd"
zsm_write_services_file "$other_cwd/services.xml" "$stopped_unit:Zelkor test undescribed"
(cd "$other_cwd" && exec env DBUS_SESSION_BUS_ADDRESS="$zsm_session_bus" DBUS_SYSTEM_BUS_ADDRESS="$zsm_system_bus" \
  QT_QPA_PLATFORM=xcb "$build/app/zelkor-service-monitor") >"$artefacts/other-copy.log" 2>&1 &
other_pid=$!
zsm_desktop_started+=("$other_pid")
two_icons() { [ "$(docked_icons)" = 2 ]; }
wait_for 20 two_icons || fail "a copy started in another directory did not dock its own icon"
kill "$other_pid"
wait "$other_pid" 2>/dev/null
pass "a copy started in another directory runs beside the first"

# A first copy that holds the list but does not answer (stopped here) is not handed over to in
# silence: the later copy says so in a message box of its own, and ends with status 1 once it is
# closed; the first copy runs on when it is let go.
kill -STOP "$zsm_program_pid"
unanswered_fail() {
  kill -CONT "$zsm_program_pid"
  fail "$@"
}
(cd "$cwd" && exec env DBUS_SESSION_BUS_ADDRESS="$zsm_session_bus" DBUS_SYSTEM_BUS_ADDRESS="$zsm_system_bus" \
  QT_QPA_PLATFORM=xcb "$build/app/zelkor-service-monitor") >"$artefacts/unanswered-copy.log" 2>&1 &
unanswered_pid=$!
zsm_desktop_started+=("$unanswered_pid")
unanswered_box() { xdotool search --onlyvisible --pid "$unanswered_pid" 2>/dev/null | head -1; }
# The later copy waits 5 s for an answer first.
wait_for 30 has_output unanswered_box || unanswered_fail "the later copy showed no message box"
box="$(unanswered_box)"
[ "$(xdotool getwindowname "$box")" = "Zelkor Service Monitor" ] ||
  unanswered_fail "the later copy's window is \"$(xdotool getwindowname "$box")\", not its message box"
import -window root "$artefacts/first-copy-does-not-answer.png"
# Closed while the first copy is still stopped: let go, it answers the late request by bringing its
# window forward, which would take the key meant for the box.
xdotool windowactivate --sync "$box" key --clearmodifiers Return ||
  unanswered_fail "xdotool could not close the message box"
unanswered_end() { ! kill -0 "$unanswered_pid" 2>/dev/null; }
wait_for 10 unanswered_end || unanswered_fail "closing the message box did not end the later copy"
kill -CONT "$zsm_program_pid"
wait "$unanswered_pid"
unanswered_status=$?
zsm_forget_started "$unanswered_pid"
[ "$unanswered_status" = 1 ] || fail "the later copy ended with status $unanswered_status, not 1"
kill -0 "$zsm_program_pid" 2>/dev/null || fail "the first copy ended"
[ "$(docked_icons)" = 1 ] || fail "$(docked_icons) tray icons after the unanswered start"
pass "a later copy whose first copy does not answer says so in a message box and ends"

# Closing the window ends the program, and normally: a crash on the way out counts as a failure.
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 || fail "xdotool could not close the window"
zsm_program_wait_end 10 || fail "closing the window did not end the program"
[ "$zsm_program_status" = 0 ] || fail "the program ended with status $zsm_program_status when its window was closed"
pass "closing the window ends the program with status 0"

# What a screen reader reads, walked through AT-SPI on the desktop's accessibility bus: every control
# of the main window and of the add-services dialog has a name (the walk fails otherwise), the list
# and the dialog's lists and field by the names they are given, and each row says its state in words.
zsm_manager_ctl start "$running_unit" || fail "cannot start $running_unit again"
zsm_accessibility_bus_start "$artefacts" || fail "the accessibility bus did not start"
a11y_cwd="$zsm_desktop_work/a11y-cwd"
mkdir -p "$a11y_cwd"
zsm_write_services_file "$a11y_cwd/services.xml" "$running_unit:Zelkor test sleeper" "$stopped_unit:Zelkor test undescribed"
program_log="$artefacts/program-a11y.log"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 zsm_program_start "$build/app/zelkor-service-monitor" "$a11y_cwd" "$program_log" ||
  fail "the program did not start on the accessibility bus"
wait_for 10 has_output zsm_main_window || fail "the main window did not show on the accessibility bus"
window="$(zsm_main_window)"
tab=$'\t'
# walk_window TITLE FILE: the walk kept in FILE, what it found unnamed in FILE.err.
walk_window() { zsm_atspi_walk "$zsm_program_pid" "$1" >"$2" 2>"$2.err"; }
said() { grep -qxF "$1$tab$2" "$3"; }
walk_main() { walk_window "Zelkor Service Monitor" "$artefacts/atspi-main-window.txt"; }
rows_said() {
  walk_main
  said "    table cell" "Zelkor test sleeper: running" "$artefacts/atspi-main-window.txt" &&
    said "    table cell" "Zelkor test undescribed: stopped" "$artefacts/atspi-main-window.txt"
}
wait_for 20 rows_said || fail "AT-SPI: the rows do not say their states: $(cat "$artefacts/atspi-main-window.txt"{,.err})"
walk_main || fail "AT-SPI: the main window: $(cat "$artefacts/atspi-main-window.txt.err")"
said "  tree" "Watched services" "$artefacts/atspi-main-window.txt" ||
  fail "AT-SPI: the list is not named \"Watched services\": $(cat "$artefacts/atspi-main-window.txt")"
pass "AT-SPI: every control of the main window is named, and each row says its state in words"
# Shift+F10 on the list, then "Add Service": the dialog, all by keyboard.
xdotool windowactivate --sync "$window" key --clearmodifiers shift+F10 sleep 0.5 key Down Return ||
  fail "xdotool could not open the list's menu"
dialog_file="$artefacts/atspi-add-services.txt"
walk_window "AddServiceF" "$dialog_file" || fail "AT-SPI: the add-services dialog: $(cat "$dialog_file"{,.err})"
for control in "list${tab}Available Services" "list${tab}Selected Services" "text${tab}Remote Machine"; do
  grep -qxF "  $control" "$dialog_file" || fail "AT-SPI: the dialog has no ${control/$tab/ named }: $(cat "$dialog_file")"
done
pass "AT-SPI: every control of the add-services dialog is named, its lists and field by their labels"
dialog="$(xdotool search --onlyvisible --name '^AddServiceF$' | head -1)"
[ -n "$dialog" ] || fail "the add-services dialog is not on the screen"
xdotool windowactivate --sync "$dialog" key --clearmodifiers alt+F4 || fail "xdotool could not close the dialog"
dialog_gone() { [ -z "$(xdotool search --onlyvisible --name '^AddServiceF$')" ]; }
wait_for 10 dialog_gone || fail "the add-services dialog did not close"
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 || fail "xdotool could not close the window"
zsm_program_wait_end 10 || fail "closing the window did not end the program on the accessibility bus"
[ "$zsm_program_status" = 0 ] || fail "the program on the accessibility bus ended with status $zsm_program_status"

# Desktop notifications, told by the program itself (its 30-second tick untouched) to dunst on the
# desktop's session bus. The copy above has ended: nothing else watches the services now.
zsm_manager_ctl start "$running_unit" || fail "cannot start $running_unit again"
notify_cwd="$zsm_desktop_work/notify-cwd"
mkdir -p "$notify_cwd"
zsm_write_services_file "$notify_cwd/services.xml" "$running_unit:Zelkor test sleeper" "$stopped_unit:Zelkor test undescribed"
zsm_notification_service_start "$artefacts" || fail "dunst did not take org.freedesktop.Notifications"
notify_log="$artefacts/notify-calls.log"
zsm_notify_monitor_start "$notify_log" || fail "cannot monitor the session bus"
program_log="$artefacts/program-notify.log"
zsm_program_start "$build/app/zelkor-service-monitor" "$notify_cwd" "$program_log" ||
  fail "the program did not start"
wait_for 20 has_output zsm_docked_icon || fail "the program's tray icon did not dock"
wait_for 10 has_output zsm_main_window || fail "the program's main window did not show"
window="$(zsm_main_window)"
sleep 1  # the first show's build records the states it reads, and tells nothing
notify_calls() { grep -c 'member=Notify' "$notify_log"; }
[ "$(notify_calls)" = 0 ] || fail "the first show told something: $(cat "$notify_log")"
stop_time=$(date +%s%N)
zsm_manager_ctl stop "$running_unit" || fail "cannot stop $running_unit behind the program's back"
one_call() { [ "$(notify_calls)" -ge 1 ]; }
# The manager pushes the stop, which is told within a second; the real tick, 30 s at the latest,
# would tell it too: the push's own latency is held by the systemd tier and the change benchmark.
wait_for 35 one_call || fail "no Notify call within 35 s of a stop behind the program's back"
pass "a stop behind the program's back reached the notification service $((($(date +%s%N) - stop_time) / 1000000)) ms later"
sleep 2.5  # the unit's later signals of the same stop tell nothing new
[ "$(notify_calls)" = 1 ] || fail "$(notify_calls) Notify calls for one stop: $(cat "$notify_log")"
grep -qx '   string "Zelkor test sleeper stopped"' "$notify_log" || fail "the notification's text: $(cat "$notify_log")"
grep -qx '   string "Zelkor Service Monitor"' "$notify_log" || fail "the notification's title: $(cat "$notify_log")"
grep -q '"image-data"' "$notify_log" || fail "the notification carries no picture"
pass "exactly one Notify call: \"Zelkor test sleeper stopped\", with the state picture"
import -window root "$artefacts/notification.png" || fail "no screenshot of the notification"
# A click on it (dunst's default action) brings the hidden window back, as "Configuration" does.
xdotool windowminimize "$window"
wait_for 10 window_hidden || fail "minimizing did not hide the program's window"
[ "$(zsm_dunstctl count displayed)" -ge 1 ] || fail "dunst shows no notification"
zsm_dunstctl action 0 || fail "dunstctl could not invoke the notification's action"
wait_for 10 window_viewable || fail "clicking the notification did not bring the window back"
pass "clicking the notification (dunstctl action) brings the window back"

echo "e2e: screenshots in $artefacts"
