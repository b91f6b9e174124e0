// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopSession.h"

namespace zelkor {

bool UseXWayland(const TDesktopSession& session) {
  // Both displays set and nothing requested gives true; any requested platform gives false.
  return !session.WaylandDisplay.empty() && !session.X11Display.empty() && session.RequestedPlatform.empty();
}

}  // namespace zelkor
