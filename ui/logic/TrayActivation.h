// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tray icon does when the toolkit reports it activated: where the program opens the tray menu
// itself and where it leaves the activation alone.
//
// A StatusNotifier host asks the item to "Activate" both for a left click and for Enter or Space on
// the icon it has given the keyboard focus (Plasma does so, with the icon's centre as the place), and
// the toolkit reports both as the same activation without the place. The two cannot be told apart,
// and a left click does nothing of the program's own, so neither does "Activate": the keyboard user
// opens the menu the way the host offers for it (the menu key, which shows the exported menu, or a
// "ContextMenu" asked of the item, which the program answers with its own menu). An XEmbed tray has
// no keyboard road, and the toolkit opens the menu on a right click there.

#include "TrayPlacement.h"

namespace zelkor {

// How the tray icon was activated, as the toolkit reports it.
enum class TTrayActivation {
  Primary,      // a left click, or a host's "Activate" (which may come from the keyboard)
  Double,       // a double click
  Secondary,    // a middle click, or a host's "SecondaryActivate"
  ContextMenu,  // a right click, or a host's "ContextMenu" (which may come from the menu key)
};

// Whether the program opens the tray menu itself for that activation of an icon in that kind of area.
// Where the toolkit opens the menu on its own (a right click on an XEmbed icon), it does not.
bool TrayActivationOpensMenu(TTrayKind kind, TTrayActivation activation);

}  // namespace zelkor
