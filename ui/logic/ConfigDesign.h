// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window as designed: caption, client size, the list's columns, the menus' captions and the
// periodic check's interval. Both toolkits build the window from this.

#include <array>

namespace zelkor::config_design {

inline constexpr const char* Caption = "Zelkor Service Monitor";
inline constexpr int ClientWidth = 659;
inline constexpr int ClientHeight = 268;
// The visual style the program starts with, carried within the program.
inline constexpr const char* StyleName = "Emerald Light Slate";
inline constexpr const char* FontFamily = "Tahoma";
inline constexpr int FontPoints = 8;

struct TColumn {
  const char* Caption;
  int Width;  // the last column's width follows the list's width instead
};
inline constexpr std::array<TColumn, 3> Columns{{{"Service", 200}, {"Machine", 100}, {"Path", 300}}};
// What assistive technology calls the list (it has no label of its own).
inline constexpr const char* ListAccessibleName = "Watched services";
// The narrowest a column gets when the list is narrower than the others together: still wide enough
// to find and drag at its divider.
inline constexpr int MinimumColumnWidth = 16;

inline constexpr const char* AddServiceCaption = "Add Service";   // mnAddService, in pmService
inline constexpr const char* RemoveCaption = "Remove";            // mnRemove, in pmService
inline constexpr const char* ConfigurationCaption = "Configuration";  // N1, item 0 of pmTray
// N2, item 1 of pmTray, is a separator line; the per-service items follow from index 2 on.
inline constexpr int FirstTrayServiceItem = 2;

inline constexpr int CheckIntervalMs = 30000;  // tmVerify

}  // namespace zelkor::config_design
