// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlAnchors.h"

namespace zelkor {
namespace {

// Converts the toolkit-neutral rectangle into QRect's left, top, width, height order.
QRect ToQRect(const TPixelRect& rect) { return {rect.Left, rect.Top, rect.Width, rect.Height}; }

}  // namespace

void TAnchors::Place(QWidget& control, const TPixelRect& designGeometry, unsigned anchors) {
  control.setGeometry(ToQRect(designGeometry));
  FPlaced.push_back({&control, designGeometry, anchors});
}

void TAnchors::Apply(QSize clientSize) const {
  // Converted once for the loop, because Anchored takes toolkit-neutral sizes.
  const TPixelSize client{clientSize.width(), clientSize.height()};
  for (const TPlaced& placed : FPlaced) {
    // A destroyed widget leaves a null QPointer; its entry stays but is skipped.
    if (placed.Control.isNull()) continue;
    placed.Control->setGeometry(ToQRect(Anchored(placed.DesignGeometry, placed.Anchors, FDesignSize, client)));
  }
}

}  // namespace zelkor
