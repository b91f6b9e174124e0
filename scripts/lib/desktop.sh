# SPDX-License-Identifier: GPL-3.0-or-later
# A small desktop for running the real program: an Xvfb display of its own, the openbox window
# manager, a notification area (trayer's XEmbed tray, or Xfce's panel, a StatusNotifier host), a
# session bus, and the private systemd manager of tests/fixtures/systemd as the machine's service
# manager. Used by the end-to-end tiers and by scripts/measure. Needs root (the manager).
# shellcheck shell=bash

ZSM_DESKTOP_PACKAGES=(xvfb openbox trayer xdotool x11-utils imagemagick dbus dbus-user-session systemd)
# A StatusNotifier notification area: Xfce's panel, whose systray plugin hosts StatusNotifier items
# and is itself the StatusNotifierWatcher; libglib2.0-bin brings gdbus, to read the item over D-Bus.
ZSM_STATUSNOTIFIER_PACKAGES=(xfce4-panel xfconf libglib2.0-bin)
# A keyring of the desktop's own (the Secret Service), and the tools that look into it.
ZSM_KEYRING_PACKAGES=(gnome-keyring libsecret-tools libglib2.0-bin)
# A desktop notification service (org.freedesktop.Notifications) that a test can click through.
ZSM_NOTIFICATION_PACKAGES=(dunst)
# The accessibility bus (AT-SPI), and the Python bindings that walk a window as a screen reader does.
ZSM_ACCESSIBILITY_PACKAGES=(at-spi2-core python3-gi gir1.2-atspi-2.0)
# A Wayland session: weston's headless compositor with XWayland.
ZSM_WAYLAND_PACKAGES=(weston xwayland)
ZSM_SYSTEMD_FIXTURE="$ZSM_ROOT/tests/fixtures/systemd/zsm-systemd-fixture"

# Filled by the functions below; zsm_desktop_stop ends exactly these.
zsm_desktop_work=""       # temporary directory of this desktop
zsm_desktop_logs=""       # where the logs go
zsm_desktop_started=()    # process ids started here, ended in reverse order
zsm_system_bus=""         # the private manager's bus address
zsm_tray_panel=""         # the tray's panel window
zsm_program_pid=""        # the program itself
zsm_program_runner=""     # what zsm_program_start put in the background: it ends with the program's status
zsm_program_status=""     # the program's exit status, once zsm_program_wait_end has seen it end
zsm_session_bus=""        # the desktop's own session bus, shared by the panel and the program (StatusNotifier)
zsm_statusnotifier_panel_pid=""  # Xfce's panel, while it runs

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

# zsm_desktop_start UNITS_DIR LOG_DIR [TRAY]: the manager with those units, a display and a tray:
# TRAY is "xembed" (trayer, the default) or "statusnotifier" (Xfce's panel with its systray plugin,
# which hosts StatusNotifier items and is the StatusNotifierWatcher itself, on a session bus of this
# desktop's own that the program then shares).
zsm_desktop_start() {
  local units="$1" logs="$2" tray="${3:-xembed}"
  zsm_desktop_logs="$logs"
  zsm_desktop_work="$(mktemp -d /tmp/zsm-desktop.XXXXXX)"
  zsm_system_bus="$("$ZSM_SYSTEMD_FIXTURE" start "$zsm_desktop_work/systemd" "$units")" || return 1
  zsm_display_start "$logs" "$tray"
}

# zsm_display_start LOG_DIR [TRAY]: only the display, the window manager and the tray (no service
# manager), TRAY as for zsm_desktop_start; zsm_desktop_stop ends them.
zsm_display_start() {
  local logs="$1" tray="${2:-xembed}"
  zsm_desktop_logs="$logs"
  [ -n "$zsm_desktop_work" ] || zsm_desktop_work="$(mktemp -d /tmp/zsm-desktop.XXXXXX)"

  # Xvfb picks a free display number and tells it on the descriptor.
  # ZSM_SCREEN gives a larger screen where a test needs one (the windows at 192 dpi).
  Xvfb -displayfd 3 -screen 0 "${ZSM_SCREEN:-1024x600x24}" -nolisten tcp 3>"$zsm_desktop_work/display" 2>"$logs/xvfb.log" &
  zsm_desktop_started+=($!)
  wait_for 10 test -s "$zsm_desktop_work/display" || return 1
  export DISPLAY=":$(cat "$zsm_desktop_work/display")"
  unset WAYLAND_DISPLAY

  openbox --sm-disable >"$logs/openbox.log" 2>&1 &
  zsm_desktop_started+=($!)
  wait_for 10 zsm_window_manager_running || return 1

  case "$tray" in
    xembed) zsm_start_xembed_tray "$logs" || return 1 ;;
    statusnotifier) zsm_start_session_bus "$logs" && zsm_start_statusnotifier_panel "$logs" || return 1 ;;
    *) echo "zsm_desktop_start: unknown tray $tray" >&2; return 1 ;;
  esac
}

# zsm_forget_started PID: a process of the desktop's that has been ended and collected leaves the list
# of those zsm_desktop_stop ends, since its id may now be another process's.
zsm_forget_started() {
  local index
  for index in "${!zsm_desktop_started[@]}"; do
    [ "${zsm_desktop_started[$index]}" = "$1" ] && unset "zsm_desktop_started[$index]"
  done
  zsm_desktop_started=("${zsm_desktop_started[@]}")
}

# trayer's XEmbed notification area along the top edge; zsm_tray_pid and zsm_tray_panel tell it.
zsm_tray_pid=""
zsm_start_xembed_tray() {
  local logs="$1"
  trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel --height 28 \
    --transparent false --tint 0x2e3b47 >>"$logs/trayer.log" 2>&1 &
  zsm_tray_pid=$!
  zsm_desktop_started+=($!)
  wait_for 10 has_output zsm_find_tray_panel || return 1
  zsm_tray_panel="$(zsm_find_tray_panel)"
}

# Ends the XEmbed notification area and starts a new one, as a shell restart does.
zsm_restart_xembed_tray() {
  local logs="$1"
  kill "$zsm_tray_pid" 2>/dev/null
  wait "$zsm_tray_pid" 2>/dev/null
  zsm_forget_started "$zsm_tray_pid"
  wait_for 10 bash -c '[ -z "$(xdotool search --classname "^panel$" 2>/dev/null)" ]' || return 1
  zsm_start_xembed_tray "$logs"
}

# The desktop's own session bus, with the configuration of Xfce's panel along the top edge with the
# systray plugin alone in a directory of this desktop's own (xfconfd, started by the bus on demand,
# reads it from there).
zsm_start_session_bus() {
  local logs="$1" home="$zsm_desktop_work/home"
  local channel="$home/.config/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$channel" "$home/run"
  chmod 700 "$home/run"
  cat >"$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
  # The session's environment, which the bus hands on to what it starts.
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
  export NO_AT_BRIDGE=1 GTK_A11Y=none
  zsm_session_bus_start "$logs" || return 1
  export DBUS_SESSION_BUS_ADDRESS="$zsm_session_bus"
}

# zsm_start_statusnotifier_panel LOG_DIR: Xfce's panel on the desktop's session bus; waits until its
# StatusNotifier host is registered.
zsm_start_statusnotifier_panel() {
  local logs="$1"
  xfce4-panel --disable-wm-check >>"$logs/xfce4-panel.log" 2>&1 &
  zsm_statusnotifier_panel_pid=$!
  zsm_desktop_started+=($!)
  wait_for 20 zsm_statusnotifier_host_registered || return 1
}

# zsm_session_bus_start LOGS: a session bus of the desktop's own, which every program started here
# then shares (as the copies of one desktop session do) instead of a bus of its own.
zsm_session_bus_start() {
  dbus-daemon --session --nofork --print-address=3 3>"$zsm_desktop_work/session-bus" 2>"$1/session-bus.log" &
  zsm_desktop_started+=($!)
  wait_for 10 test -s "$zsm_desktop_work/session-bus" || return 1
  zsm_session_bus="$(head -1 "$zsm_desktop_work/session-bus")"
}

# zsm_accessibility_bus_start LOG_DIR: the desktop's accessibility bus (AT-SPI) beside its session bus
# (zsm_session_bus_start first). A Qt program started after it with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# shows its windows there. zsm_desktop_stop ends it, and the bus and registry it started go with it.
zsm_accessibility_bus_start() {
  DBUS_SESSION_BUS_ADDRESS="$zsm_session_bus" /usr/libexec/at-spi-bus-launcher --launch-immediately \
    >"$1/accessibility-bus.log" 2>&1 &
  zsm_desktop_started+=($!)
  # The launcher tells its bus on the display's root window once the bus is up.
  wait_for 10 bash -c 'xprop -root AT_SPI_BUS 2>/dev/null | grep -q unix:'
}

# zsm_atspi_walk PID TITLE: the window TITLE of process PID as the accessibility bus gives it, one node
# a line ("role<TAB>name", indented by depth); fails when a control in it has no name (listed on
# standard error). See scripts/lib/atspi-walk.py.
zsm_atspi_walk() {
  DBUS_SESSION_BUS_ADDRESS="$zsm_session_bus" /usr/bin/python3 "$ZSM_ROOT/scripts/lib/atspi-walk.py" "$1" "$2" 10
}

# Ends the panel alone (its plugins go with it) and waits until its StatusNotifierWatcher has left the bus.
zsm_stop_statusnotifier_panel() {
  local pid="$zsm_statusnotifier_panel_pid"
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  zsm_forget_started "$pid"
  zsm_statusnotifier_panel_pid=""
  wait_for 10 zsm_statusnotifier_watcher_gone
}

# gdbus on the desktop's session bus.
zsm_session_gdbus() { gdbus "$@" 2>/dev/null; }
zsm_statusnotifier_host_registered() {
  zsm_session_gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered |
    grep -q true
}
zsm_statusnotifier_watcher_gone() {
  zsm_session_gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher | grep -q false
}
# The StatusNotifier items the watcher knows, one "bus-name/object-path" a line.
zsm_statusnotifier_items() {
  zsm_session_gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
    grep -o "'[^']*'" | tr -d "'"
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

# zsm_write_machine_services_file FILE MACHINE|UNIT|DESCRIPTION...: the same, each row with its machine.
zsm_write_machine_services_file() {
  local file="$1" entry machine rest
  shift
  {
    printf '%s' '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="MACHINE" fieldtype="string" WIDTH="200"/><FIELD attrname="SERVICENAME" fieldtype="string" WIDTH="200"/><FIELD attrname="SERVICEDESCRIPTION" fieldtype="string" WIDTH="400"/></FIELDS><PARAMS/></METADATA><ROWDATA>'
    for entry in "$@"; do
      machine="${entry%%|*}"
      rest="${entry#*|}"
      printf '<ROW MACHINE="%s" SERVICENAME="%s" SERVICEDESCRIPTION="%s"/>' "$machine" "${rest%%|*}" "${rest#*|}"
    done
    printf '%s' '</ROWDATA></DATAPACKET>'
  } >"$file"
}

# zsm_program_start PROGRAM WORKING_DIR LOG_FILE: the program in its own session bus, with the
# private manager as its system bus.
zsm_program_start() {
  local program="$1" cwd="$2" log="$3"
  local session=(dbus-run-session --)
  # On a StatusNotifier desktop the program must share the panel's session bus.
  [ -n "$zsm_session_bus" ] && session=(env DBUS_SESSION_BUS_ADDRESS="$zsm_session_bus")
  rm -f "$zsm_desktop_work/program.pid"
  (
    cd "$cwd" &&
      exec "${session[@]}" env DBUS_SYSTEM_BUS_ADDRESS="$zsm_system_bus" QT_QPA_PLATFORM=xcb \
        bash -c 'echo $$ >"$1"; exec -a zelkor-service-monitor "$2"' _ "$zsm_desktop_work/program.pid" "$program"
  ) >"$log" 2>&1 &
  zsm_program_runner=$!
  zsm_desktop_started+=($!)
  wait_for 10 test -s "$zsm_desktop_work/program.pid" || return 1
  zsm_program_pid="$(cat "$zsm_desktop_work/program.pid")"
}

# The program's tray icon inside the tray's panel, once it has docked.
zsm_docked_icon() { xwininfo -tree -id "$zsm_tray_panel" 2>/dev/null | awk '/"zelkor-service-monitor"/ {print $1; exit}'; }
zsm_main_window() { xdotool search --onlyvisible --name '^Zelkor Service Monitor$' 2>/dev/null | head -1; }

# zsm_program_wait_end SECONDS: waits that long at most for the program to end, and sets
# zsm_program_status to its exit status (128 + N after signal N, a crash or an abort included; the
# session bus wrapped round it passes the status on).
zsm_program_runner_ended() { ! kill -0 "$zsm_program_runner" 2>/dev/null; }
zsm_program_wait_end() {
  zsm_program_status=""
  [ -n "$zsm_program_runner" ] || return 1
  wait_for "$1" zsm_program_runner_ended || return 1
  wait "$zsm_program_runner"
  zsm_program_status=$?
  # Collected: its process id may now be reused, so it is no longer ours to end.
  zsm_forget_started "$zsm_program_runner"
  zsm_program_runner="" zsm_program_pid=""
}

# zsm_bus_monitor_start LOG: records every method call on the private manager's bus (dbus-monitor),
# so that a test can tell which requests reached the manager. Ready when it returns.
zsm_bus_monitor_start() {
  local log="$1"
  dbus-monitor --address "$zsm_system_bus" "type='method_call'" >"$log" 2>&1 &
  zsm_desktop_started+=($!)
  # Becoming a monitor, it loses its own name: from then on it sees every call.
  wait_for 10 grep -q 'member=NameLost' "$log"
}

# zsm_notification_service_start LOGS: dunst on the desktop's own session bus, with its built-in
# settings; ready once it owns org.freedesktop.Notifications. dunstctl then drives it (zsm_dunstctl).
zsm_notification_service_start() {
  : >"$zsm_desktop_work/dunstrc"
  DBUS_SESSION_BUS_ADDRESS="$zsm_session_bus" dunst -config "$zsm_desktop_work/dunstrc" >"$1/dunst.log" 2>&1 &
  zsm_desktop_started+=($!)
  wait_for 10 zsm_notification_service_owned
}
zsm_notification_service_owned() {
  dbus-send --bus="$zsm_session_bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q 'boolean true'
}
zsm_dunstctl() { DBUS_SESSION_BUS_ADDRESS="$zsm_session_bus" dunstctl "$@"; }

# zsm_notify_monitor_start LOG: records every Notify call on the desktop's session bus. Ready when it
# returns.
zsm_notify_monitor_start() {
  local log="$1"
  dbus-monitor --address "$zsm_session_bus" \
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" >"$log" 2>&1 &
  zsm_desktop_started+=($!)
  wait_for 10 grep -q 'member=NameLost' "$log"
}

# The object path label of a unit name, as systemd escapes it (every byte but letters and digits
# becomes _xx).
zsm_bus_label() {
  local text="$1" out="" char index
  for ((index = 0; index < ${#text}; index++)); do
    char="${text:index:1}"
    case "$char" in
      [a-zA-Z0-9]) out+="$char" ;;
      *) out+="$(printf '_%02x' "'$char")" ;;
    esac
  done
  printf '%s' "$out"
}

# zsm_unit_requests LOG UNIT: the requests that would change UNIT's state (start, stop, restart,
# reload, kill, a job of any kind) among the calls the monitor recorded, one "member unit" a line;
# asked of the manager by name or of the unit's own object.
zsm_unit_requests() {
  local log="$1" unit="$2"
  awk -v unit="$unit" -v path="/org/freedesktop/systemd1/unit/$(zsm_bus_label "$2")" '
    /^[a-z]/ {
      member = ""; first = 0
      if (!/^method call /) next
      if (match($0, /member=[A-Za-z]+/)) member = substr($0, RSTART + 7, RLENGTH - 7)
      if (index($0, " path=" path ";") && member ~ /^(Start|Stop|Restart|TryRestart|ReloadOrRestart|ReloadOrTryRestart|Reload|Kill|EnqueueJob)/)
        print member " " unit
      first = 1
      next
    }
    first && /^ +string "/ {
      first = 0
      if (member ~ /^(Start|Stop|Restart|TryRestart|ReloadOrRestart|ReloadOrTryRestart|Reload|Kill|Enqueue)[A-Za-z]*Unit/ && $0 ~ "^ +string \"" unit "\"$")
        print member " " unit
    }
  ' "$log"
}

# Ends the program, then the display, the tray and the manager: only what was started here.
zsm_program_stop() {
  if [ -n "$zsm_program_pid" ]; then
    kill "$zsm_program_pid" 2>/dev/null
    wait_for 5 bash -c "! kill -0 $zsm_program_pid 2>/dev/null"
    zsm_program_pid=""
  fi
}

# What the desktop's own session bus started on demand (xfconfd and the like): every peer on that bus
# but the processes started here, which are ended in order below.
zsm_session_bus_peers() {
  local name pid
  [ -n "$zsm_session_bus" ] || return 0
  for name in $(zsm_session_gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.ListNames | grep -o "':[^']*'" | tr -d "'"); do
    pid="$(zsm_session_gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
      -m org.freedesktop.DBus.GetConnectionUnixProcessID "$name" | grep -o '[0-9]\+' | tail -1)"
    [ -n "$pid" ] || continue
    printf '%s\n' "${zsm_desktop_started[@]}" | grep -qx "$pid" || echo "$pid"
  done | sort -u
}

zsm_desktop_stop() {
  local index pid peers
  zsm_program_stop
  peers="$(zsm_session_bus_peers)"
  for ((index = ${#zsm_desktop_started[@]} - 1; index >= 0; index--)); do
    pid="${zsm_desktop_started[$index]}"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  zsm_desktop_started=()
  for pid in $peers; do kill "$pid" 2>/dev/null; done
  zsm_session_bus=""
  if [ -n "$zsm_desktop_work" ]; then
    [ -d "$zsm_desktop_work/systemd" ] && "$ZSM_SYSTEMD_FIXTURE" stop "$zsm_desktop_work/systemd" >/dev/null 2>&1
    cp "$zsm_desktop_work/systemd/manager.log" "$zsm_desktop_logs/" 2>/dev/null
    rm -rf "$zsm_desktop_work"
    zsm_desktop_work=""
  fi
}

# The common start of a Linux end-to-end tier: the native build and a fresh folder for its artefacts.
# Sets build and artefacts: zsm_e2e_prepare TIER
zsm_e2e_prepare() {
  build="$ZSM_BUILD_ROOT/native"
  zsm_build "$build" || return 1
  artefacts="$ZSM_BUILD_ROOT/$1"
  rm -rf "$artefacts"
  mkdir -p "$artefacts"
}

# zsm_wine_e2e_prepare NAME: what the Windows program's end-to-end tiers need (Wine, the installer's
# tools, a desktop with an XEmbed tray), a fresh artefacts directory $ZSM_BUILD_ROOT/NAME ($artefacts)
# and the installer built by scripts/package windows ($setup).
zsm_wine_e2e_prepare() {
  zsm_install_packages "${ZSM_WINDOWS_BUILD_PACKAGES[@]}" wine wine64 nsis xvfb openbox trayer xdotool x11-utils \
    imagemagick || return 1
  artefacts="$ZSM_BUILD_ROOT/$1"
  rm -rf "$artefacts"
  mkdir -p "$artefacts"
  bash "$ZSM_ROOT/scripts/package" windows >"$artefacts/package.log" 2>&1 || {
    echo "$1: scripts/package windows failed (see $artefacts/package.log)" >&2
    return 1
  }
  setup="$(ls "$ZSM_BUILD_ROOT"/package-windows/zelkor-service-monitor-*-setup.exe | head -1)"
}
