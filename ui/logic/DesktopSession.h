// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which display server the windows go through. A Wayland compositor tells a client neither that its
// window was minimized nor lets it leave the taskbar, so hiding to the tray cannot work there; the
// X11 server a Wayland session runs beside it (XWayland) can do both.

#include <string>

namespace zelkor {

struct TDesktopSession {
  std::string WaylandDisplay;     // WAYLAND_DISPLAY, empty when unset
  std::string X11Display;         // DISPLAY, empty when unset
  std::string RequestedPlatform;  // what the user asked the toolkit for (QT_QPA_PLATFORM), empty when unset
};

// Whether to ask for the X11 server rather than the Wayland compositor: only in a Wayland session that
// has one, and never against the user's own choice.
bool UseXWayland(const TDesktopSession& session);

}  // namespace zelkor
