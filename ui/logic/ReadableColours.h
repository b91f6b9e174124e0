// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The least contrast the program's colours keep, whatever the desktop's palette (light, dark or high
// contrast): text reads at 4.5:1 on its background, and a selection or highlight stands out at 3:1
// from the surface it is drawn on (the WCAG 2 contrast ratio).

#include <cstdint>

namespace zelkor {

struct TRgb {
  std::uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

inline constexpr double MinimumTextContrast = 4.5;
inline constexpr double MinimumHighlightContrast = 3.0;

// From 1 (the same) to 21 (black on white), either order.
double ContrastRatio(TRgb first, TRgb second);

// The text colour as it is where it reads at MinimumTextContrast on the background; otherwise black
// or white, whichever reads better (one of them always reaches it).
TRgb ReadableText(TRgb text, TRgb background);

// The highlight as it is where it stands out at MinimumHighlightContrast from both surfaces; otherwise
// mixed with black or with white, as little as it takes, keeping its hue as far as it can.
TRgb VisibleHighlight(TRgb highlight, TRgb surface, TRgb otherSurface);

}  // namespace zelkor
