// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the tray icon may be made, on a toolkit that picks the kind of notification area once for the
// run: Qt on Linux sends the first tray icon it makes to a StatusNotifier host when one is there and
// to an XEmbed tray otherwise, and keeps that choice. An icon made before any notification area was
// there would stay on XEmbed for good, and never show on a panel that hosts StatusNotifier items
// alone (one that starts after the program, as at sign-in). So the icon is made only once the area
// it belongs in has been found.

namespace zelkor {

// The notification areas of a Linux desktop, as one look finds them.
struct TNotificationAreas {
  // An XEmbed system tray: the owner of the system tray selection of the screen.
  bool XEmbedTray = false;
  // A StatusNotifierWatcher on the session bus, which items register with.
  bool StatusNotifierWatcher = false;
  // The watcher knows a host that shows the items (the toolkit asks the same).
  bool StatusNotifierHost = false;
};

enum class TTrayKind { None, XEmbed, StatusNotifier };

// What a later look asks of the toolkit, in this order.
struct TTrayPlacementStep {
  // Make the tray icon now (its kind is Kind()).
  bool MakeIcon = false;
  // Whether the program can be reached through its tray icon changed: the window's rules are told
  // Available().
  bool AvailabilityChanged = false;
};

class TTrayPlacement {
 public:
  // The look while the window is made: whether to make the icon at once.
  bool FirstLook(const TNotificationAreas& areas);
  // Every later look (the toolkit looks every few seconds).
  TTrayPlacementStep Look(const TNotificationAreas& areas);

  // The kind of area the icon went to, None while it is not made.
  TTrayKind Kind() const { return FKind; }
  // The icon is made and an area of its kind was there at the last look.
  bool Available() const;

 private:
  bool Place(const TNotificationAreas& areas, bool firstLook);

  TTrayKind FKind = TTrayKind::None;
  TNotificationAreas FLast;
  bool FXEmbedTraySeenBefore = false;
};

}  // namespace zelkor
