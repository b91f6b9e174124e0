#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Walks one window of a running program through AT-SPI, as a screen reader reads it.

atspi-walk.py PID TITLE [SECONDS]: waits up to SECONDS (default 20) for the process PID to show a
window named TITLE on the accessibility bus, prints every node under it as "role<TAB>name" (one a
line, indented by depth), and ends with status 1 when a control a user can act on is shown without
a name (each is listed on standard error), 2 when the window is not found.

Cells of a list and the items of a menu are read out by their text; the checks on what they say
belong to the caller. Scroll bars and fillers carry no name on any desktop and are left alone.
"""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The roles of the controls a user can act on: each must be named.
NAMED_ROLES = {
    Atspi.Role.PUSH_BUTTON,
    Atspi.Role.TOGGLE_BUTTON,
    Atspi.Role.CHECK_BOX,
    Atspi.Role.RADIO_BUTTON,
    Atspi.Role.ENTRY,
    Atspi.Role.PASSWORD_TEXT,
    Atspi.Role.SPIN_BUTTON,
    Atspi.Role.COMBO_BOX,
    Atspi.Role.SLIDER,
    Atspi.Role.LIST,
    Atspi.Role.LIST_BOX,
    Atspi.Role.TABLE,
    Atspi.Role.TREE,
    Atspi.Role.TREE_TABLE,
    Atspi.Role.PAGE_TAB,
    Atspi.Role.MENU_ITEM,
    Atspi.Role.CHECK_MENU_ITEM,
    Atspi.Role.RADIO_MENU_ITEM,
    Atspi.Role.FRAME,
    Atspi.Role.DIALOG,
}
# A line of editable text is a field too.
EDITABLE_TEXT_ROLES = {Atspi.Role.TEXT}


def role_name(node):
    return node.get_role_name() or str(node.get_role())


def is_showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def needs_name(node):
    role = node.get_role()
    if role in NAMED_ROLES:
        return True
    return role in EDITABLE_TEXT_ROLES and node.get_state_set().contains(Atspi.StateType.EDITABLE)


def find_window(pid, title):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None:
            continue
        try:
            if application.get_process_id() != pid:
                continue
        except gi.repository.GLib.Error:
            continue
        for window_index in range(application.get_child_count()):
            window = application.get_child_at_index(window_index)
            if window is not None and window.get_name() == title and is_showing(window):
                return window
    return None


def walk(node, depth, unnamed, path):
    name = node.get_name() or ""
    role = role_name(node)
    here = path + [f"{role} '{name}'"]
    print("  " * depth + f"{role}\t{name}")
    if is_showing(node) and needs_name(node) and not name.strip():
        unnamed.append(" > ".join(here))
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            walk(child, depth + 1, unnamed, here)


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    pid, title = int(sys.argv[1]), sys.argv[2]
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) == 4 else 20.0)
    window = find_window(pid, title)
    while window is None and time.monotonic() < deadline:
        time.sleep(0.2)
        window = find_window(pid, title)
    if window is None:
        print(f"atspi-walk: no window '{title}' of process {pid} on the accessibility bus", file=sys.stderr)
        return 2
    unnamed = []
    walk(window, 0, unnamed, [])
    for control in unnamed:
        print(f"atspi-walk: unnamed control: {control}", file=sys.stderr)
    return 1 if unnamed else 0


if __name__ == "__main__":
    sys.exit(main())
