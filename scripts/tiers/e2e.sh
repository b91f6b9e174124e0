#!/usr/bin/env bash
# The real program on a real, if small, desktop: an Xvfb display, the trayer notification area, a
# session bus, and a private systemd manager standing in for the machine's service manager (reached
# through DBUS_SYSTEM_BUS_ADDRESS). Checks that the tray icon docks, that a right click opens the tray
# menu, that clicking the running service's item stops it, and that the window stays off the taskbar.
# Screenshots and logs are kept under $ZSM_BUILD_ROOT/e2e.
set -uo pipefail
source "$(dirname "$0")/../lib/common.sh"

zsm_install_packages xvfb trayer xdotool x11-utils imagemagick dbus dbus-user-session systemd || exit 1
if [ "$(id -u)" -ne 0 ]; then
  echo "e2e: the private systemd manager needs root" >&2
  exit 1
fi

build="$ZSM_BUILD_ROOT/native"
zsm_build "$build" || exit 1
program="$build/app/zelkor-service-monitor"
fixture="$ZSM_ROOT/tests/fixtures/systemd/zsm-systemd-fixture"
artefacts="$ZSM_BUILD_ROOT/e2e"
rm -rf "$artefacts"
mkdir -p "$artefacts"
work="$(mktemp -d /tmp/zsm-e2e.XXXXXX)"

running_unit=zsm-sleeper.service
stopped_unit=zsm-undescribed.service

# Everything this script starts, by process id, ended in reverse order of starting.
started=()
cleanup() {
  local index pid
  # The program first: the session bus it runs in ends with it.
  if [ -f "$work/program.pid" ]; then
    kill "$(cat "$work/program.pid")" 2>/dev/null
    sleep 0.5
  fi
  for ((index = ${#started[@]} - 1; index >= 0; index--)); do
    pid="${started[$index]}"
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  "$fixture" stop "$work/systemd" >/dev/null 2>&1
  [ -f "$work/systemd/manager.log" ] && cp "$work/systemd/manager.log" "$artefacts/"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "e2e: FAIL: $*" >&2
  [ -f "$artefacts/program.log" ] && sed 's/^/  program: /' "$artefacts/program.log" >&2
  exit 1
}
pass() { echo "e2e: ok: $*"; }

# has_output COMMAND...: succeeds when the command prints something.
has_output() { [ -n "$("$@")" ]; }

# wait_for SECONDS COMMAND...: polls every 0.1 s until the command succeeds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}

# The private service manager with one running and one stopped unit.
bus="$("$fixture" start "$work/systemd" "$ZSM_ROOT/tests/fixtures/systemd/units")" || fail "the systemd fixture did not start"
manager_ctl() { (eval "$("$fixture" env "$work/systemd")" && export XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS && systemctl --user "$@"); }
manager_ctl start "$running_unit" || fail "cannot start $running_unit"
[ "$(manager_ctl is-active "$stopped_unit")" = inactive ] || fail "$stopped_unit should be stopped"

# The watched list, as the program writes it: the running service first, then the stopped one.
mkdir -p "$work/cwd"
printf '%s' '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="MACHINE" fieldtype="string" WIDTH="200"/><FIELD attrname="SERVICENAME" fieldtype="string" WIDTH="200"/><FIELD attrname="SERVICEDESCRIPTION" fieldtype="string" WIDTH="400"/></FIELDS><PARAMS/></METADATA><ROWDATA>' \
  "<ROW MACHINE=\"\" SERVICENAME=\"$running_unit\" SERVICEDESCRIPTION=\"Zelkor test sleeper\"/>" \
  "<ROW MACHINE=\"\" SERVICENAME=\"$stopped_unit\" SERVICEDESCRIPTION=\"Zelkor test undescribed\"/>" \
  '</ROWDATA></DATAPACKET>' >"$work/cwd/services.xml"

# A display of our own: Xvfb picks a free number and tells it on the descriptor.
Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$work/display" 2>"$artefacts/xvfb.log" &
started+=($!)
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY

trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel --height 28 \
  --transparent false --tint 0x2e3b47 >"$artefacts/trayer.log" 2>&1 &
started+=($!)
tray_panel() { xdotool search --classname '^panel$' 2>/dev/null | head -1; }
wait_for 10 has_output tray_panel || fail "trayer did not come up"
panel="$(tray_panel)"

start_time=$(date +%s%N)
(
  cd "$work/cwd" &&
    exec dbus-run-session -- env DBUS_SYSTEM_BUS_ADDRESS="$bus" QT_QPA_PLATFORM=xcb \
      bash -c 'echo $$ >"$1"; exec "$2"' _ "$work/program.pid" "$program"
) >"$artefacts/program.log" 2>&1 &
started+=($!)

# The tray icon docks: a window of the program inside the tray's panel.
docked_icon() { xwininfo -tree -id "$panel" 2>/dev/null | awk '/"zelkor-service-monitor"/ {print $1; exit}'; }
wait_for 20 has_output docked_icon || fail "the tray icon did not dock"
docked_time=$(date +%s%N)
icon="$(docked_icon)"
pass "tray icon docked after $(((docked_time - start_time) / 1000000)) ms"

main_window() { xdotool search --onlyvisible --name '^Zelkor Service Monitor$' 2>/dev/null | head -1; }
wait_for 10 has_output main_window || fail "the main window did not show"
window="$(main_window)"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "the window has a taskbar button"
pass "the window carries _NET_WM_STATE_SKIP_TASKBAR"
sleep 1  # lets the first refresh paint
import -window "$window" "$artefacts/main-window.png" || fail "no screenshot of the window"

# A right click on the icon opens the tray menu: a new visible window of the program.
program_windows() {
  local id
  for id in $(xwininfo -root -children | awk '/"zelkor-service-monitor"/ {print $1}'); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id"
  done
}
menu_window() { program_windows | grep -vx "$(printf '0x%x' "$window")" | head -1; }
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
wait_for 10 has_output menu_window || fail "a right click on the tray icon opened no menu"
pass "a right click opens the tray menu"
sleep 0.5
import -window root "$artefacts/tray-menu.png" || fail "no screenshot of the menu"

# The first service item (after "Configuration" and the separator) is the running service.
xdotool key --delay 150 Down Down Return
service_inactive() { [ "$(manager_ctl is-active "$running_unit")" = inactive ]; }
wait_for 15 service_inactive || fail "clicking the running service's item did not stop it"
pass "clicking $running_unit in the tray menu stopped it on the manager's bus"
[ "$(manager_ctl is-active "$stopped_unit")" = inactive ] || fail "the stopped service was touched"
test -z "$(menu_window)" || fail "the menu stayed open after the click"
sleep 1
import -window root "$artefacts/after-stop.png" || fail "no screenshot after the stop"

[ "$(cat "$work/cwd/services.xml" | head -c 5)" = "<?xml" ] || fail "the services file was damaged"
echo "e2e: screenshots in $artefacts"
