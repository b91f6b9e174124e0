#include "DesktopSession.h"

namespace zelkor {

bool UseXWayland(const TDesktopSession& session) {
  return !session.WaylandDisplay.empty() && !session.X11Display.empty() && session.RequestedPlatform.empty();
}

}  // namespace zelkor
