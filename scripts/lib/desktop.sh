# A small desktop for running the real program: an Xvfb display of its own, the openbox window
# manager, the trayer notification area, a session bus, and the private systemd manager of tests/fixtures/systemd as the machine's
# service manager. Used by the end-to-end tier and by scripts/measure. Needs root (the manager).
# shellcheck shell=bash

ZSM_DESKTOP_PACKAGES=(xvfb openbox trayer xdotool x11-utils imagemagick dbus dbus-user-session systemd)
ZSM_SYSTEMD_FIXTURE="$ZSM_ROOT/tests/fixtures/systemd/zsm-systemd-fixture"

# Filled by the functions below; zsm_desktop_stop ends exactly these.
zsm_desktop_work=""       # temporary directory of this desktop
zsm_desktop_logs=""       # where the logs go
zsm_desktop_started=()    # process ids started here, ended in reverse order
zsm_system_bus=""         # the private manager's bus address
zsm_tray_panel=""         # the tray's panel window
zsm_program_pid=""        # the program itself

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

# zsm_desktop_start UNITS_DIR LOG_DIR: the manager with those units, a display and a tray.
zsm_desktop_start() {
  local units="$1" logs="$2"
  zsm_desktop_logs="$logs"
  zsm_desktop_work="$(mktemp -d /tmp/zsm-desktop.XXXXXX)"
  zsm_system_bus="$("$ZSM_SYSTEMD_FIXTURE" start "$zsm_desktop_work/systemd" "$units")" || return 1
  zsm_display_start "$logs"
}

# zsm_display_start LOG_DIR: only the display, the window manager and the tray (no service manager);
# zsm_desktop_stop ends them.
zsm_display_start() {
  local logs="$1"
  zsm_desktop_logs="$logs"
  [ -n "$zsm_desktop_work" ] || zsm_desktop_work="$(mktemp -d /tmp/zsm-desktop.XXXXXX)"

  # Xvfb picks a free display number and tells it on the descriptor.
  Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$zsm_desktop_work/display" 2>"$logs/xvfb.log" &
  zsm_desktop_started+=($!)
  wait_for 10 test -s "$zsm_desktop_work/display" || return 1
  export DISPLAY=":$(cat "$zsm_desktop_work/display")"
  unset WAYLAND_DISPLAY

  openbox --sm-disable >"$logs/openbox.log" 2>&1 &
  zsm_desktop_started+=($!)
  wait_for 10 zsm_window_manager_running || return 1

  trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel --height 28 \
    --transparent false --tint 0x2e3b47 >"$logs/trayer.log" 2>&1 &
  zsm_desktop_started+=($!)
  wait_for 10 has_output zsm_find_tray_panel || return 1
  zsm_tray_panel="$(zsm_find_tray_panel)"
}

zsm_window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
zsm_find_tray_panel() { xdotool search --classname '^panel$' 2>/dev/null | head -1; }

# systemctl --user against the private manager.
zsm_manager_ctl() {
  (
    eval "$("$ZSM_SYSTEMD_FIXTURE" env "$zsm_desktop_work/systemd")"
    export XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS
    systemctl --user "$@"
  )
}

# zsm_write_services_file FILE UNIT:DESCRIPTION...: a watched list of local services, in the bytes
# the program itself writes.
zsm_write_services_file() {
  local file="$1" entry
  shift
  {
    printf '%s' '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="MACHINE" fieldtype="string" WIDTH="200"/><FIELD attrname="SERVICENAME" fieldtype="string" WIDTH="200"/><FIELD attrname="SERVICEDESCRIPTION" fieldtype="string" WIDTH="400"/></FIELDS><PARAMS/></METADATA><ROWDATA>'
    for entry in "$@"; do
      printf '<ROW MACHINE="" SERVICENAME="%s" SERVICEDESCRIPTION="%s"/>' "${entry%%:*}" "${entry#*:}"
    done
    printf '%s' '</ROWDATA></DATAPACKET>'
  } >"$file"
}

# zsm_program_start PROGRAM WORKING_DIR LOG_FILE: the program in its own session bus, with the
# private manager as its system bus.
zsm_program_start() {
  local program="$1" cwd="$2" log="$3"
  rm -f "$zsm_desktop_work/program.pid"
  (
    cd "$cwd" &&
      exec dbus-run-session -- env DBUS_SYSTEM_BUS_ADDRESS="$zsm_system_bus" QT_QPA_PLATFORM=xcb \
        bash -c 'echo $$ >"$1"; exec "$2"' _ "$zsm_desktop_work/program.pid" "$program"
  ) >"$log" 2>&1 &
  zsm_desktop_started+=($!)
  wait_for 10 test -s "$zsm_desktop_work/program.pid" || return 1
  zsm_program_pid="$(cat "$zsm_desktop_work/program.pid")"
}

# The program's tray icon inside the tray's panel, once it has docked.
zsm_docked_icon() { xwininfo -tree -id "$zsm_tray_panel" 2>/dev/null | awk '/"zelkor-service-monitor"/ {print $1; exit}'; }
zsm_main_window() { xdotool search --onlyvisible --name '^Zelkor Service Monitor$' 2>/dev/null | head -1; }

# Ends the program, then the display, the tray and the manager: only what was started here.
zsm_program_stop() {
  if [ -n "$zsm_program_pid" ]; then
    kill "$zsm_program_pid" 2>/dev/null
    wait_for 5 bash -c "! kill -0 $zsm_program_pid 2>/dev/null"
    zsm_program_pid=""
  fi
}

zsm_desktop_stop() {
  local index pid
  zsm_program_stop
  for ((index = ${#zsm_desktop_started[@]} - 1; index >= 0; index--)); do
    pid="${zsm_desktop_started[$index]}"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  zsm_desktop_started=()
  if [ -n "$zsm_desktop_work" ]; then
    [ -d "$zsm_desktop_work/systemd" ] && "$ZSM_SYSTEMD_FIXTURE" stop "$zsm_desktop_work/systemd" >/dev/null 2>&1
    cp "$zsm_desktop_work/systemd/manager.log" "$zsm_desktop_logs/" 2>/dev/null
    rm -rf "$zsm_desktop_work"
    zsm_desktop_work=""
  fi
}
