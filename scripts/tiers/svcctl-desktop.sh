#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sign-in to a Windows machine through the real Qt program, end to end: run by the svcctl tier
# while its peer (scripts/lib/svcctl-peer.sh: smbd on 127.0.0.1:445 of a network namespace) is up.
# The whole desktop (Xvfb, openbox, trayer, a session bus and a keyring of its own: gnome-keyring,
# unlocked without a question) runs inside the peer's namespace, where the program reaches the peer
# as \\127.0.0.1; nothing crosses into or out of the namespace but files.
#
# "Retrieve Services" from \\127.0.0.1 asks for a logon, asks again with the server's reason under
# the fields after a wrong password, and lists the services once the right one is given; Spooler,
# added by Enter, reaches services.xml byte for byte; a click on its tray item stops it (smbd reports
# it stopped) and another starts it; the next start of the program signs in with the logon
# remembered in the keyring, without asking. Then, with the keyring emptied: "Cancel" at the start
# holds for the periodic refresh, a tray click asks again, and a stop as the account that may not
# control services is told in exactly one notification that names it. Last, with the keyring locked
# and its unlock prompt left alone, "OK" with "Remember" leaves the program answering and the logon
# serves the run. Screenshots and logs are kept
# under $ZSM_BUILD_ROOT/svcctl-desktop.
set -uo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$ZSM_ROOT/scripts/lib/desktop.sh"

if [ -z "${ZSM_SVCCTL_NETNS:-}" ] || [ -z "${ZSM_SVCCTL_ADMIN_USER:-}" ]; then
  echo "svcctl-desktop: run from the svcctl tier, with its peer up" >&2
  exit 1
fi

# Outside the namespace: what needs the network or the machine's own desktop-less state (packages,
# the build), then the rest of this script again inside the namespace.
if [ "$(ip netns identify $$ 2>/dev/null)" != "$ZSM_SVCCTL_NETNS" ]; then
  zsm_install_packages "${ZSM_DESKTOP_PACKAGES[@]}" "${ZSM_KEYRING_PACKAGES[@]}" "${ZSM_NOTIFICATION_PACKAGES[@]}" \
    smbclient || exit 1
  zsm_e2e_prepare svcctl-desktop || exit 1
  exec ip netns exec "$ZSM_SVCCTL_NETNS" env ZSM_SVCCTL_DESKTOP_PREPARED=1 bash "$0" "$@"
fi
[ -n "${ZSM_SVCCTL_DESKTOP_PREPARED:-}" ] || {
  echo "svcctl-desktop: started inside the namespace; run it from outside" >&2
  exit 1
}
build="$ZSM_BUILD_ROOT/native"
artefacts="$ZSM_BUILD_ROOT/svcctl-desktop"

server="$ZSM_SVCCTL_SERVER"
machine="\\\\$server"
user="$ZSM_SVCCTL_ADMIN_USER"
password="$ZSM_SVCCTL_ADMIN_PASSWORD"
plain_user="$ZSM_SVCCTL_PLAIN_USER"
plain_password="$ZSM_SVCCTL_PLAIN_PASSWORD"
schema=org.zelkor.ServiceMonitor.WindowsLogon

trap zsm_desktop_stop EXIT
fail() {
  echo "svcctl-desktop: FAIL: $*" >&2
  import -window root "$artefacts/failure.png" 2>/dev/null
  [ -f "$artefacts/program.log" ] && sed 's/^/  program: /' "$artefacts/program.log" >&2
  exit 1
}
pass() { echo "svcctl-desktop: ok: $* ($((SECONDS - tier_start)) s)"; }
tier_start=$SECONDS

zsm_display_start "$artefacts" || fail "the display, the window manager or the tray did not start"
zsm_session_bus_start "$artefacts" || fail "the session bus did not start"

# The desktop's keyring: gnome-keyring's Secret Service on the desktop's session bus, with a home of
# its own, its login keyring made and unlocked with a password on its standard input.
keyring_home="$zsm_desktop_work/keyring-home"
mkdir -p "$keyring_home/run"
chmod 700 "$keyring_home/run"
keyring_env=(env HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
  DBUS_SESSION_BUS_ADDRESS="$zsm_session_bus")
printf 'zsm-keyring' | "${keyring_env[@]}" gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$artefacts/gnome-keyring.log" 2>&1 &
zsm_desktop_started+=($!)
keyring_on_bus() {
  "${keyring_env[@]}" gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true
}
wait_for 10 keyring_on_bus || fail "the keyring did not come onto the session bus"
remembered() { "${keyring_env[@]}" secret-tool search --all xdg:schema "$schema" 2>/dev/null; }
[ -z "$(remembered)" ] || fail "the new keyring already holds a logon"

# No Kerberos ticket of the machine's user may sign in in the dialog's place.
export KRB5CCNAME="FILE:$zsm_desktop_work/no-ticket"

service_state() {
  net rpc service status Spooler -I "$server" -U "$user%$password" 2>/dev/null | sed -n '1s/^Spooler service is //p'
}
spooler_is() { [ "$(service_state)" = "$1." ]; }
spooler_is running || fail "the peer's Spooler is not running at the start: $(service_state)"

cwd="$zsm_desktop_work/cwd"
mkdir -p "$cwd"
zsm_write_services_file "$cwd/services.xml"

sign_in_window() { xdotool search --onlyvisible --name '^Sign In$' 2>/dev/null | head -1; }
dialog_window() { xdotool search --onlyvisible --name '^AddServiceF$' 2>/dev/null | head -1; }
# no_sign_in_for SECONDS: no sign-in dialog shows during that time.
no_sign_in_for() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    has_output sign_in_window && return 1
    sleep 0.2
  done
}

start_program() {
  zsm_program_start "$build/app/zelkor-service-monitor" "$cwd" "$artefacts/$1" || fail "the program did not start"
  wait_for 20 has_output zsm_docked_icon || fail "the tray icon did not dock"
  wait_for 10 has_output zsm_main_window || fail "the main window did not show"
  window="$(zsm_main_window)"
}
start_program program.log

# --- Retrieve Services: asked once ----------------------------------------------------------------
# The list's context menu, "Add Service".
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --sync $((X + 150)) $((Y + 120)) click 3 sleep 0.5 key Down Return
wait_for 10 has_output dialog_window || fail "\"Add Service\" opened no dialog"
dialog="$(dialog_window)"
# The focus starts in the left list; then "Retrieve Services", "Remote Machine", the machine field.
xdotool key --delay 100 Tab Tab space Tab
xdotool type --delay 40 "$machine"
xdotool key --delay 100 shift+Tab shift+Tab Return
wait_for 20 has_output sign_in_window || fail "\"Retrieve Services\" asked for no logon"
sleep 0.3
first_sign_in="$(sign_in_window)"
import -window "$first_sign_in" "$artefacts/sign-in.png"
first_height="$(xdotool getwindowgeometry --shell "$first_sign_in" | sed -n 's/^HEIGHT=//p')"
# The focus is in the user name; the domain stays empty (an account of the server's own). A wrong
# password first.
xdotool type --delay 30 "$user"
xdotool key --delay 100 Tab Tab
xdotool type --delay 30 "wrong-$password"
xdotool key Return
another_sign_in() { local shown; shown="$(sign_in_window)"; [ -n "$shown" ] && [ "$shown" != "$first_sign_in" ]; }
wait_for 20 another_sign_in || fail "a wrong password was not asked for again"
sleep 0.3
import -window "$(sign_in_window)" "$artefacts/sign-in-refused.png"
# The reason line under the fields makes the dialog taller than the first one, which had none.
again_height="$(xdotool getwindowgeometry --shell "$(sign_in_window)" | sed -n 's/^HEIGHT=//p')"
[ "$again_height" -gt "$first_height" ] ||
  fail "the dialog asked again shows no reason line ($again_height px high, first $first_height px)"
pass "a wrong password was asked for again, with the server's reason under the fields"
# The user name stands and the password has the focus.
xdotool type --delay 30 "$password"
xdotool key Return
wait_for 10 bash -c '[ -z "$(xdotool search --onlyvisible --name "^Sign In$" 2>/dev/null)" ]' ||
  fail "Enter did not sign in"
no_sign_in_for 2 || fail "the logon was asked for a third time"
pass "\"Retrieve Services\" from $machine signed in with the right password"
import -window "$dialog" "$artefacts/add-service-dialog.png"
has_output remembered || fail "the logon the server took is not in the keyring"
pass "the logon the server took is remembered in the desktop's keyring"

# Spooler ("Print Spooler") is the first service the peer lists: selected by moving onto it (the
# list starts with its first entry current, unselected), Enter copies it, "Salvar" (the sixth in tab
# order from the left list) closes the dialog.
xdotool key --delay 150 shift+Tab Down Home Return
sleep 0.5
import -window "$dialog" "$artefacts/add-service-dialog-picked.png"
xdotool key --delay 100 Tab Tab Tab Tab Tab Return
wait_for 10 bash -c "! xwininfo -id $dialog 2>/dev/null | grep -q IsViewable" || fail "\"Salvar\" did not close the dialog"
zsm_write_services_file "$artefacts/services.xml.expected" "Spooler:Print Spooler"
# The file writes a backslash as a character reference, as the program writes it.
sed -i 's/MACHINE=""/MACHINE="\&#092;\&#092;'"$server"'"/' "$artefacts/services.xml.expected"
cp "$cwd/services.xml" "$artefacts/services.xml.added"
cmp "$cwd/services.xml" "$artefacts/services.xml.expected" || fail "services.xml is not as expected (see $artefacts)"
pass "Spooler of $machine added by Enter reached services.xml byte for byte"
sleep 1
import -window "$window" "$artefacts/main-window.png"

# --- The tray menu stops and starts it --------------------------------------------------------------
# click_spooler_item: "Configuration", the separator, then Spooler, the only service item.
click_spooler_item() {
  local icon
  icon="$(zsm_docked_icon)"
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  # Away first: a move "--sync" onto the spot where the pointer already is waits for a motion that never comes.
  xdotool mousemove --sync 5 300 mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3 ||
    fail "xdotool could not right-click the tray icon"
  sleep 0.7
  xdotool key --delay 150 Down Down Return
}
click_spooler_item
wait_for 15 spooler_is stopped || fail "clicking Spooler's tray item did not stop it: $(service_state)"
no_sign_in_for 1 || fail "the tray click asked for a logon"
pass "a tray click stopped Spooler on $machine (smbd reports it stopped)"
sleep 1
click_spooler_item
wait_for 15 spooler_is running || fail "clicking Spooler's tray item again did not start it: $(service_state)"
pass "another tray click started it"
import -window root "$artefacts/after-start.png"

# --- The next start signs in with the remembered logon -----------------------------------------------
zsm_program_stop
zsm_program_wait_end 10 || fail "the program did not end"
start_program program-next.log
no_sign_in_for 3 || fail "the next start asked for a logon"
# Its first show read the machine with the remembered logon: the click acts without asking.
click_spooler_item
wait_for 15 spooler_is stopped || fail "the next start could not stop Spooler: $(service_state)"
no_sign_in_for 1 || fail "the next start asked for a logon at the tray click"
pass "the next start signed in with the remembered logon, without asking"
import -window root "$artefacts/next-start.png"
# The password is in the keyring only: no file of the program's holds it.
grep -rqF -- "$password" "$cwd" && fail "a file of the program's holds the password"

# --- Cancel holds for the refresh only; the account that may not control services ------------------
zsm_program_stop
zsm_program_wait_end 10 || fail "the program did not end"
net rpc service start Spooler -I "$server" -U "$user%$password" >/dev/null 2>&1
wait_for 15 spooler_is running || fail "Spooler did not start again for the last part: $(service_state)"
"${keyring_env[@]}" secret-tool clear xdg:schema "$schema" server "$server"
[ -z "$(remembered)" ] || fail "the keyring still holds a logon"
zsm_notification_service_start "$artefacts" || fail "dunst did not take org.freedesktop.Notifications"
notify_log="$artefacts/notify-calls.log"
zsm_notify_monitor_start "$notify_log" || fail "cannot monitor the session bus"
notify_calls() { grep -c 'member=Notify' "$notify_log"; }
start_program program-refused.log
wait_for 20 has_output sign_in_window || fail "the start with an empty keyring asked for no logon"
xdotool windowactivate --sync "$(sign_in_window)" 2>/dev/null
xdotool key Escape
wait_for 10 bash -c '[ -z "$(xdotool search --onlyvisible --name "^Sign In$" 2>/dev/null)" ]' ||
  fail "Escape did not cancel the sign-in"
# One periodic refresh (every 30 s) comes and goes without a question.
no_sign_in_for 32 || fail "a refresh after \"Cancel\" asked for a logon"
pass "after \"Cancel\" the periodic refresh asked nothing"
click_spooler_item
wait_for 20 has_output sign_in_window || fail "the tray click after \"Cancel\" asked for no logon"
pass "a tray click after \"Cancel\" asked again"
xdotool type --delay 30 "$plain_user"
xdotool key --delay 100 Tab Tab
xdotool type --delay 30 "$plain_password"
xdotool key Return
wait_for 10 bash -c '[ -z "$(xdotool search --onlyvisible --name "^Sign In$" 2>/dev/null)" ]' ||
  fail "Enter did not sign in as $plain_user"
# The click was made on "stopped", as the service read before the sign-in: it starts nothing. Read
# now as running, the next click asks a stop, which the server refuses to this account.
sleep 2
[ "$(notify_calls)" = 0 ] || fail "something was told before the refused stop: $(cat "$notify_log")"
click_spooler_item
one_call() { [ "$(notify_calls)" -ge 1 ]; }
wait_for 15 one_call || fail "the refused stop was not told"
sleep 2
[ "$(notify_calls)" = 1 ] || fail "$(notify_calls) Notify calls for one refused stop: $(cat "$notify_log")"
grep -qF 'string "Print Spooler on \\'"$server"' was not stopped: access denied"' "$notify_log" ||
  fail "the refused stop's text: $(cat "$notify_log")"
spooler_is running || fail "Spooler is not running after the refused stop: $(service_state)"
no_sign_in_for 1 || fail "the refused stop asked for a logon"
pass "the refused stop as $plain_user was told once, naming Spooler and $machine"
import -window root "$artefacts/refused-stop.png"

# --- A locked keyring: "OK" with "Remember" leaves the program answering, the logon serves the run ----
# The remembered logon goes, the login keyring is locked: the store after the sign-in meets the
# keyring's unlock prompt, which nobody answers.
zsm_program_stop
zsm_program_wait_end 10 || fail "the program did not end"
# Spooler stopped, so that the tray click below has a start to make.
net rpc service stop Spooler -I "$server" -U "$user%$password" >/dev/null 2>&1
wait_for 15 spooler_is stopped || fail "Spooler did not stop for the locked keyring's part: $(service_state)"
"${keyring_env[@]}" secret-tool clear xdg:schema "$schema" server "$server" || fail "the remembered logon could not be cleared"
"${keyring_env[@]}" gdbus call --session -d org.freedesktop.secrets -o /org/freedesktop/secrets \
  -m org.freedesktop.Secret.Service.Lock "['/org/freedesktop/secrets/collection/login']" >/dev/null ||
  fail "the login keyring could not be locked"
start_program program-locked.log
wait_for 20 has_output sign_in_window || fail "the first show with a locked keyring asked for no logon"
xdotool type --delay 30 "$user"
xdotool key --delay 100 Tab Tab
xdotool type --delay 30 "$password"
xdotool key Return
signed_in_at=$SECONDS
# While the keyring waits for its prompt, the program still answers on the bus (a second copy's
# request to show the window) every time, within a second or two.
desktop_gdbus() { env DBUS_SESSION_BUS_ADDRESS="$zsm_session_bus" gdbus "$@" 2>/dev/null; }
list_name="$(desktop_gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
  -m org.freedesktop.DBus.ListNames | grep -o "org\.zelkor\.ServiceMonitor\.[A-Za-z0-9_.]*" | head -1)"
[ -n "$list_name" ] || fail "the program holds no name on the session bus"
answers=0
while [ $((SECONDS - signed_in_at)) -lt 15 ]; do
  desktop_gdbus call --session --timeout 3 -d "$list_name" -o /org/zelkor/ServiceMonitor/List \
    -m org.zelkor.ServiceMonitor.List.ShowMainWindow >/dev/null ||
    fail "the program did not answer on the bus $((SECONDS - signed_in_at)) s after the sign-in"
  answers=$((answers + 1))
  [ $answers -eq 3 ] && import -window root "$artefacts/locked-keyring-waiting.png"
  sleep 1
done
prompt="none"
has_output xdotool search --onlyvisible --class gcr-prompter && prompt="shown"
pass "with a locked keyring (its unlock prompt: $prompt) the program answered $answers times in 15 s after \"OK\""
no_sign_in_for 1 || fail "the logon was asked for again while the keyring waited"
# The store gives up within the program's 20 s; the logon serves the run: the click acts without asking.
sleep 8
click_spooler_item
wait_for 15 spooler_is running || fail "with a locked keyring the sign-in did not serve the run: $(service_state)"
no_sign_in_for 1 || fail "the tray click asked for a logon with the keyring locked"
zsm_program_runner_ended && fail "the program ended with the keyring locked"
pass "with a locked keyring the sign-in served the run: a tray click started Spooler without asking"
import -window root "$artefacts/locked-keyring-after.png"

echo "svcctl-desktop: all passed in $((SECONDS - tier_start)) s"
