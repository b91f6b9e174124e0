// SPDX-License-Identifier: GPL-3.0-or-later
#include "Anchors.h"

#include <algorithm>

namespace zelkor {
namespace {

// One axis: the position and length of a control along it, given how much the window grew.
struct TSpan {
  int Start;
  int Length;
};

TSpan Stretch(TSpan design, bool nearEdge, bool farEdge, int growth) {
  if (nearEdge && farEdge) return {design.Start, std::max(0, design.Length + growth)};
  if (farEdge) return {design.Start + growth, design.Length};
  if (!nearEdge) return {design.Start + growth / 2, design.Length};  // anchored to neither: stays centred
  return design;
}

}  // namespace

TPixelRect Anchored(const TPixelRect& designGeometry, unsigned anchors, TPixelSize designSize, TPixelSize clientSize) {
  const TSpan horizontal = Stretch({designGeometry.Left, designGeometry.Width}, (anchors & akLeft) != 0,
                                   (anchors & akRight) != 0, clientSize.Width - designSize.Width);
  const TSpan vertical = Stretch({designGeometry.Top, designGeometry.Height}, (anchors & akTop) != 0,
                                 (anchors & akBottom) != 0, clientSize.Height - designSize.Height);
  return {horizontal.Start, vertical.Start, horizontal.Length, vertical.Length};
}

}  // namespace zelkor
