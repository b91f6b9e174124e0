#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program in a Wayland session: weston's headless compositor with XWayland, WAYLAND_DISPLAY
# and DISPLAY both set, QT_QPA_PLATFORM unset. Checks that the program goes through XWayland (its
# window is an X11 window there) and that its tray icon docks in an XEmbed tray on that display.
# (Weston's own X11 window manager ignores iconify requests and keeps no _NET_WM_STATE but its own,
# and the headless compositor has no input devices, so the minimize round trip cannot be driven here;
# the e2e tiers drive it under openbox.) Logs are kept under $ZSM_BUILD_ROOT/e2e-wayland.
set -uo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$ZSM_ROOT/scripts/lib/desktop.sh"

zsm_install_packages "${ZSM_DESKTOP_PACKAGES[@]}" "${ZSM_WAYLAND_PACKAGES[@]}" || exit 1
zsm_e2e_prepare e2e-wayland || exit 1

work="$(mktemp -d /tmp/zsm-wayland.XXXXXX)"
started=()
session=""  # the program's dbus-run-session
cleanup() {
  local index pid
  for ((index = ${#started[@]} - 1; index >= 0; index--)); do
    pid="${started[$index]}"
    if [ "$pid" = "$session" ]; then
      # Once the program is gone it takes its session bus down itself; killed first, it would
      # leave the bus daemon behind.
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e-wayland: FAIL: $*" >&2
  [ -f "$artefacts/program.log" ] && sed 's/^/  program: /' "$artefacts/program.log" >&2
  exit 1
}
pass() { echo "e2e-wayland: ok: $*"; }

mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
socket="zsm-wayland-$$"
weston --backend=headless-backend.so --xwayland --socket="$socket" --idle-time=0 >"$artefacts/weston.log" 2>&1 &
started+=($!)
x_display() { grep -o 'xserver listening on display :[0-9]*' "$artefacts/weston.log" | grep -o ':[0-9]*'; }
wait_for 15 has_output x_display || fail "weston did not start XWayland"
export WAYLAND_DISPLAY="$socket" DISPLAY="$(x_display)"
unset QT_QPA_PLATFORM
pass "weston (headless) with XWayland on $DISPLAY"

trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel --height 28 \
  --transparent false >"$artefacts/trayer.log" 2>&1 &
started+=($!)
wait_for 15 has_output zsm_find_tray_panel || fail "trayer did not start on XWayland"
zsm_tray_panel="$(zsm_find_tray_panel)"

mkdir -p "$work/cwd"
zsm_write_services_file "$work/cwd/services.xml" "zsm-sleeper.service:Zelkor test sleeper"
(cd "$work/cwd" && exec dbus-run-session -- env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus" \
  bash -c 'echo $$ >"$1"; exec "$2"' _ "$work/program.pid" "$build/app/zelkor-service-monitor") >"$artefacts/program.log" 2>&1 &
session=$!
started+=("$session")
wait_for 10 test -s "$work/program.pid" || fail "the program did not start"
started+=("$(cat "$work/program.pid")")
main_x11_window() { xwininfo -root -tree 2>/dev/null | awk '/"zelkor-service-monitor" "Zelkor Service Monitor"\)  659x268/ {print $1; exit}'; }
wait_for 20 has_output main_x11_window || fail "the main window did not appear on XWayland"
pass "without QT_QPA_PLATFORM the program chose XWayland: its window is X11 window $(main_x11_window)"
wait_for 15 has_output zsm_docked_icon || fail "the tray icon did not dock on XWayland"
pass "its tray icon docked in the XEmbed tray on XWayland"
