#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The menu entry's launcher as installed by the Debian package: in which folder the program starts,
# that folder's mode, and that no watched list is lost or overwritten on the way.
#
# Usage (as root): menu-launcher-test.sh ROOT
#   ROOT is the unpacked package (dpkg-deb -x). It is laid over /usr in a mount namespace of this
#   test's own, so the launcher and the program run from their installed paths; every case runs them
#   as a user who is not root, with a private HOME, on Qt's offscreen platform. Exits non-zero when a
#   case fails.
set -uo pipefail

readonly TestUid=4712
readonly StartTimeoutSeconds=20
readonly Launcher=/usr/libexec/zelkor-service-monitor/launcher
readonly Program=/usr/bin/zelkor-service-monitor

if [ "${1:-}" != --inside ]; then
  if [ $# -ne 1 ] || [ ! -d "$1/usr" ]; then
    echo "usage: $0 ROOT" >&2
    exit 2
  fi
  exec unshare --mount --propagation private -- "$0" --inside "$(cd "$1" && pwd)"
fi
root="$2"
mount -t overlay zsm-package -o "lowerdir=$root/usr:/usr" /usr || { echo "launcher: cannot lay the package over /usr" >&2; exit 1; }

scratch="$(mktemp -d /tmp/zsm-launcher.XXXXXX)"
chmod 755 "$scratch"
program_pid=""
cleanup() {
  [ -z "$program_pid" ] || { kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null; }
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "launcher: FAIL: $case_name: $*" >&2
  failures=$((failures + 1))
}

# A list of one local service whose description tells the lists apart.
write_list() {
  printf '%s' '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="MACHINE" fieldtype="string" WIDTH="200"/><FIELD attrname="SERVICENAME" fieldtype="string" WIDTH="200"/><FIELD attrname="SERVICEDESCRIPTION" fieldtype="string" WIDTH="400"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW MACHINE="" SERVICENAME="zsm-launcher-test.service" SERVICEDESCRIPTION="'"$2"'"/></ROWDATA></DATAPACKET>' >"$1"
}

# The file holds the list write_list wrote with that description, byte for byte.
holds_list() {
  local expected="$scratch/expected"
  write_list "$expected" "$2"
  [ -f "$1" ] && [ ! -L "$1" ] && cmp -s "$1" "$expected"
}

mode_of() { stat -c %a "$1"; }

# Starts the launcher as the test user in HOME with the given extra environment (NAME=VALUE...) and
# waits until it has become the program (sets program_pid) or has ended (sets launcher_status).
# Neither bus is reachable, so the program asks no service manager of this machine.
start_launcher() {
  local home="$1"
  shift
  launcher_status=""
  program_pid=""
  setpriv --reuid=$TestUid --regid=$TestUid --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$@" \
    "$Launcher" >"$scratch/stdout" 2>"$scratch/stderr" </dev/null &
  local pid=$! deadline=$((SECONDS + StartTimeoutSeconds))
  while [ $SECONDS -lt $deadline ]; do
    if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$Program" ]; then
      program_pid=$pid
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      launcher_status=$?
      return 0
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  launcher_status=timeout
}

stop_program() {
  [ -n "$program_pid" ] || return 0
  # Alive a moment longer: it has read its list by then, and has not ended at once for lack of it.
  sleep 1
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended by itself: $(cat "$scratch/stderr")"
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=""
}

# Runs one case: prepare HOME with the case's function, start the launcher, check with the case's
# function. A case that expects a start gets the program's working directory in started_in.
run_case() {
  case_name="$1"
  local prepare="$2" check="$3" environment=()
  home="$scratch/$case_name/home"
  runtime="$scratch/$case_name/runtime"
  mkdir -p "$home" "$runtime"
  chmod 700 "$runtime"
  "$prepare"
  chown -R "$TestUid:$TestUid" "$scratch/$case_name"
  [ "${home_mode:-}" = "" ] || chmod "$home_mode" "$home"
  # shellcheck disable=SC2206  # the case's environment is a list of words
  environment=(${case_environment:-})
  start_launcher "$home" "${environment[@]}"
  started_in=""
  [ -z "$program_pid" ] || started_in="$(readlink "/proc/$program_pid/cwd")"
  "$check"
  stop_program
  home_mode=""
  case_environment=""
  echo "launcher: $case_name: checked"
}

expect_started_in() {
  if [ -z "$program_pid" ]; then
    fail "the program did not start (launcher status $launcher_status): $(cat "$scratch/stderr")"
  elif [ "$started_in" != "$1" ]; then
    fail "the program started in '$started_in', not in '$1'"
  fi
}

expect_refused() {
  if [ -n "$program_pid" ]; then
    fail "the program started (in '$started_in') although the launcher should have stopped"
  elif [ "$launcher_status" = timeout ] || [ "$launcher_status" -eq 0 ]; then
    fail "the launcher ended with status $launcher_status instead of an error"
  elif ! grep -q "^zelkor-service-monitor: .*$1" "$scratch/stderr"; then
    fail "the launcher did not say why: '$(cat "$scratch/stderr")'"
  fi
}

expect_mode() {
  [ "$(mode_of "$1")" = "$2" ] || fail "'$1' has mode $(mode_of "$1"), not $2"
}

# --- The cases ---------------------------------------------------------------------------------

prepare_fresh_home() { :; }
check_fresh_home() {
  expect_started_in "$home/.config/zelkor-service-monitor"
  expect_mode "$home/.config/zelkor-service-monitor" 700
  expect_mode "$home/.config" 700
  [ ! -e "$home/.config/zelkor-service-monitor/services.xml" ] || fail "a list was made before anything was added"
}

prepare_config_home() { mkdir -p "$home/elsewhere"; case_environment="XDG_CONFIG_HOME=$home/elsewhere"; }
check_config_home() {
  expect_started_in "$home/elsewhere/zelkor-service-monitor"
  expect_mode "$home/elsewhere/zelkor-service-monitor" 700
  [ ! -e "$home/.config" ] || fail "\$HOME/.config was made although XDG_CONFIG_HOME names another folder"
}

prepare_relative_config_home() { case_environment="XDG_CONFIG_HOME=relative/config"; }
check_relative_config_home() { expect_started_in "$home/.config/zelkor-service-monitor"; }

prepare_old_list() { write_list "$home/services.xml" old; }
check_old_list() {
  expect_started_in "$home/.config/zelkor-service-monitor"
  holds_list "$home/.config/zelkor-service-monitor/services.xml" old || fail "the old list was not moved whole"
  [ ! -e "$home/services.xml" ] || fail "the old list was left in the home folder"
  [ "$(ls -A "$home/.config/zelkor-service-monitor")" = services.xml ] || fail "the move left files behind"
  # The program's own messages (Qt's, on the offscreen platform) share the stream; the launcher's
  # carry the program's name.
  ! grep -q '^zelkor-service-monitor:' "$scratch/stderr" || fail "the move was not silent: $(cat "$scratch/stderr")"
}

prepare_old_list_and_config_home() { write_list "$home/services.xml" old; prepare_config_home; }
check_old_list_and_config_home() {
  expect_started_in "$home/elsewhere/zelkor-service-monitor"
  holds_list "$home/elsewhere/zelkor-service-monitor/services.xml" old || fail "the old list was not moved whole"
  [ ! -e "$home/services.xml" ] || fail "the old list was left in the home folder"
}

prepare_both_lists() {
  write_list "$home/services.xml" old
  mkdir -p "$home/.config/zelkor-service-monitor"
  write_list "$home/.config/zelkor-service-monitor/services.xml" current
}
check_both_lists() {
  expect_started_in "$home/.config/zelkor-service-monitor"
  holds_list "$home/.config/zelkor-service-monitor/services.xml" current || fail "the current list was overwritten"
  holds_list "$home/services.xml" old || fail "the old list was touched although a current one exists"
}

prepare_folder_of_other_mode() {
  mkdir -p "$home/.config/zelkor-service-monitor"
  chmod 750 "$home/.config/zelkor-service-monitor"
  write_list "$home/.config/zelkor-service-monitor/services.xml" current
}
check_folder_of_other_mode() {
  expect_started_in "$home/.config/zelkor-service-monitor"
  expect_mode "$home/.config/zelkor-service-monitor" 750
  holds_list "$home/.config/zelkor-service-monitor/services.xml" current || fail "the list was changed"
}

prepare_old_list_is_link() {
  mkdir -p "$home/lists"
  write_list "$home/lists/mine.xml" linked
  ln -s lists/mine.xml "$home/services.xml"
}
check_old_list_is_link() {
  expect_refused "is not a plain file"
  [ "$(readlink "$home/services.xml")" = lists/mine.xml ] || fail "the link was moved or changed"
  holds_list "$home/lists/mine.xml" linked || fail "the linked list was changed"
  [ ! -e "$home/.config/zelkor-service-monitor/services.xml" ] || fail "a list appeared in the folder"
}

prepare_read_only_home() { write_list "$home/services.xml" old; home_mode=555; }
check_read_only_home() {
  expect_refused "cannot create the folder"
  holds_list "$home/services.xml" old || fail "the old list was lost"
}

prepare_read_only_home_with_config() {
  mkdir -p "$home/.config"
  write_list "$home/services.xml" old
  home_mode=555
}
check_read_only_home_with_config() {
  expect_refused "cannot be removed"
  holds_list "$home/services.xml" old || fail "the old list was lost"
  [ -z "$(ls -A "$home/.config/zelkor-service-monitor")" ] || fail "a copy was left in the folder"
}

prepare_folder_is_a_file() { mkdir -p "$home/.config"; printf 'not a folder\n' >"$home/.config/zelkor-service-monitor"; }
check_folder_is_a_file() {
  expect_refused "cannot create the folder"
  [ "$(cat "$home/.config/zelkor-service-monitor")" = "not a folder" ] || fail "the file was changed"
}

prepare_no_home() { case_environment="HOME="; }
check_no_home() { expect_refused "HOME is not an absolute path"; }

run_case fresh-home prepare_fresh_home check_fresh_home
run_case config-home prepare_config_home check_config_home
run_case relative-config-home prepare_relative_config_home check_relative_config_home
run_case old-list prepare_old_list check_old_list
run_case old-list-and-config-home prepare_old_list_and_config_home check_old_list_and_config_home
run_case both-lists prepare_both_lists check_both_lists
run_case folder-of-other-mode prepare_folder_of_other_mode check_folder_of_other_mode
run_case old-list-is-link prepare_old_list_is_link check_old_list_is_link
run_case read-only-home prepare_read_only_home check_read_only_home
run_case read-only-home-with-config prepare_read_only_home_with_config check_read_only_home_with_config
run_case folder-is-a-file prepare_folder_is_a_file check_folder_is_a_file
run_case no-home prepare_no_home check_no_home

[ "$failures" -eq 0 ] || { echo "launcher: $failures check(s) failed" >&2; exit 1; }
echo "launcher: ok: the menu entry starts the program in the folder of its list, and no list is lost"
