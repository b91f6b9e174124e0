// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows are designed at 96 dots per inch; every pixel length of a design goes through here on
// its way to the screen, scaled to the resolution of the monitor the window is on.

#include <windows.h>

#include "Anchors.h"
#include "Handles.h"

namespace zelkor::win32 {

inline constexpr int DesignDpi = 96;

// The resolution the window is drawn at (96 when the system cannot tell).
int WindowDpi(HWND window);
// The resolution of the primary monitor, for windows not yet created.
int SystemDpi();

int Scaled(int designPixels, int dpi);
TPixelRect Scaled(const TPixelRect& design, int dpi);
TPixelSize Scaled(const TPixelSize& design, int dpi);

// The outer size of a window whose client area is clientSize at this resolution.
TPixelSize OuterSizeForClient(TPixelSize clientSize, DWORD style, DWORD exStyle, int dpi);

// A font of the family at the size in points, as a screen of this resolution shows it.
TOwnedFont CreateDesignFont(const char* family, int points, int dpi, int averageWidth = 0);

}  // namespace zelkor::win32
