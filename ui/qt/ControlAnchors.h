// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the child controls of a window laid out in fixed pixels at their anchored places (the
// arithmetic itself is the toolkit-neutral Anchored).

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <vector>

#include "Anchors.h"

namespace zelkor {

class TAnchors {
 public:
  // designSize: the window's client size that the designed geometries refer to.
  explicit TAnchors(TPixelSize designSize) : FDesignSize(designSize) {}

  // Gives control its designed geometry and remembers its anchors (a mask of TAnchor).
  void Place(QWidget& control, const TPixelRect& designGeometry, unsigned anchors);
  // Lays every placed control out for a window of this client size.
  void Apply(QSize clientSize) const;

 private:
  struct TPlaced {
    QPointer<QWidget> Control;
    TPixelRect DesignGeometry;
    unsigned Anchors;
  };
  TPixelSize FDesignSize;
  std::vector<TPlaced> FPlaced;
};

}  // namespace zelkor
