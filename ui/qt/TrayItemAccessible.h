// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What assistive technology reads of a per-service item of the tray menu: its caption together with
// its state in words ("Print Spooler: stopped"), while the menu itself shows the caption and the
// coloured square. Qt names a menu item by its text alone, so the items get an interface of their own.

namespace zelkor {

// Puts the tray items' interface in place for the program's run; later calls do nothing.
void InstallTrayItemAccessible();

}  // namespace zelkor
