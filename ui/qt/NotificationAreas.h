// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds the desktop's notification areas without asking Qt: Qt settles on StatusNotifier or XEmbed
// for the whole run the first time it is asked about the tray (or makes a tray icon), so the program
// asks only once the area its icon belongs in is there.

#include <functional>

#include "TrayPlacement.h"

namespace zelkor {

// The notification areas there are now: an XEmbed tray on the X server the program runs on, a
// StatusNotifierWatcher (and its host) on the session bus. A test may put its own answer in place.
TNotificationAreas FindNotificationAreas();

class TScopedNotificationArea {
 public:
  // An XEmbed tray, or nothing.
  explicit TScopedNotificationArea(bool available);
  explicit TScopedNotificationArea(const TNotificationAreas& areas);
  ~TScopedNotificationArea();
  TScopedNotificationArea(const TScopedNotificationArea&) = delete;
  TScopedNotificationArea& operator=(const TScopedNotificationArea&) = delete;

 private:
  std::function<TNotificationAreas()> FPrevious;
};

}  // namespace zelkor
