// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Form-designer anchors for child controls laid out in fixed pixels: an edge that is anchored keeps its
// distance to the same edge of the window when the window is resized. Anchored left and right, a
// control stretches; anchored right only, it moves along. The same holds for top and bottom.

namespace zelkor {

enum TAnchor : unsigned {
  akLeft = 1,
  akTop = 2,
  akRight = 4,
  akBottom = 8,
};

struct TPixelSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TPixelSize&, const TPixelSize&) = default;
};

struct TPixelRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TPixelRect&, const TPixelRect&) = default;
};

// Where a control designed at designGeometry (in a window whose client area was designSize) stands in
// a window of clientSize. A stretched length never goes below zero.
TPixelRect Anchored(const TPixelRect& designGeometry, unsigned anchors, TPixelSize designSize, TPixelSize clientSize);

}  // namespace zelkor
