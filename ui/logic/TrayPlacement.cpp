// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayPlacement.h"

namespace zelkor {

bool TTrayPlacement::FirstLook(const TNotificationAreas& areas) { return Place(areas, true); }

TTrayPlacementStep TTrayPlacement::Look(const TNotificationAreas& areas) {
  const bool wasAvailable = Available();
  TTrayPlacementStep step;
  step.MakeIcon = Place(areas, false);
  step.AvailabilityChanged = Available() != wasAvailable;
  return step;
}

bool TTrayPlacement::Place(const TNotificationAreas& areas, bool firstLook) {
  const bool xembedSeenBefore = FXEmbedTraySeenBefore;
  FXEmbedTraySeenBefore = areas.XEmbedTray;
  FLast = areas;
  if (FKind != TTrayKind::None) return false;
  // The toolkit prefers a StatusNotifier host, as the user's panel does when it offers both.
  if (areas.StatusNotifierHost) {
    FKind = TTrayKind::StatusNotifier;
    return true;
  }
  if (!areas.XEmbedTray) return false;
  // A panel that hosts both kinds (Xfce's) may take the X selection a moment before its
  // StatusNotifier host registers, and a watcher without a host means one is on its way: an XEmbed
  // tray is taken only once it has stood for a whole look. At start-up, with no watcher at all, there
  // is nothing to wait for.
  const bool settled = xembedSeenBefore || (firstLook && !areas.StatusNotifierWatcher);
  if (!settled) return false;
  FKind = TTrayKind::XEmbed;
  return true;
}

bool TTrayPlacement::Available() const {
  switch (FKind) {
    case TTrayKind::XEmbed:
      return FLast.XEmbedTray;
    case TTrayKind::StatusNotifier:
      return FLast.StatusNotifierHost;
    case TTrayKind::None:
      break;
  }
  return false;
}

}  // namespace zelkor
