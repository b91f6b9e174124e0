/*
 * Moves and stretches fixed-pixel child controls when their window is resized, one axis at a time
 * through Stretch. Place sets and records a control's designed geometry and anchor mask; Apply
 * recomputes each recorded control from that design, never from its current geometry, so
 * successive resizes do not compound.
 */
#include "Anchors.h"

#include <algorithm>

namespace zelkor {

namespace {

// One axis: the position and length of a control along it, given how much the window grew.
struct TSpan {
  int Start;
  int Length;
};

// Example: Start 10, Length 100, growth 40 gives length 140 with both edges, start 50 with the far
// edge only, and start 30 with neither.
TSpan Stretch(TSpan design, bool nearEdge, bool farEdge, int growth) {
  if (nearEdge && farEdge) return {design.Start, std::max(0, design.Length + growth)};
  if (farEdge) return {design.Start + growth, design.Length};
  if (!nearEdge) return {design.Start + growth / 2, design.Length};  // anchored to neither: stays centred
  return design;
}

}  // namespace

QRect TAnchors::Anchored(const QRect& designGeometry, unsigned anchors, QSize designSize, QSize clientSize) {
  const TSpan horizontal = Stretch({designGeometry.left(), designGeometry.width()}, (anchors & akLeft) != 0,
                                   (anchors & akRight) != 0, clientSize.width() - designSize.width());
  const TSpan vertical = Stretch({designGeometry.top(), designGeometry.height()}, (anchors & akTop) != 0,
                                 (anchors & akBottom) != 0, clientSize.height() - designSize.height());
  return {horizontal.Start, vertical.Start, horizontal.Length, vertical.Length};
}

void TAnchors::Place(QWidget& control, const QRect& designGeometry, unsigned anchors) {
  control.setGeometry(designGeometry);
  FPlaced.push_back({&control, designGeometry, anchors});
}

void TAnchors::Apply(QSize clientSize) const {
  for (const TPlaced& placed : FPlaced) {
    // A control destroyed since Place is skipped.
    if (placed.Control.isNull()) continue;
    placed.Control->setGeometry(Anchored(placed.DesignGeometry, placed.Anchors, FDesignSize, clientSize));
  }
}

}  // namespace zelkor
