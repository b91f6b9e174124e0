#pragma once
// Form-designer anchors for the child controls of a window laid out in fixed pixels: an edge that is
// anchored keeps its distance to the same edge of the window when the window is resized. Anchored
// left and right, a control stretches; anchored right only, it moves along. The same holds for top
// and bottom.

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace zelkor {

enum TAnchor : unsigned {
  akLeft = 1,
  akTop = 2,
  akRight = 4,
  akBottom = 8,
};

class TAnchors {
 public:
  // designSize: the window's client size that the designed geometries refer to.
  explicit TAnchors(QSize designSize) : FDesignSize(designSize) {}

  // Gives control its designed geometry and remembers its anchors (a mask of TAnchor).
  void Place(QWidget& control, const QRect& designGeometry, unsigned anchors);
  // Lays every placed control out for a window of this client size.
  void Apply(QSize clientSize) const;

  // Where a control designed at designGeometry stands in a window of clientSize.
  static QRect Anchored(const QRect& designGeometry, unsigned anchors, QSize designSize, QSize clientSize);

 private:
  struct TPlaced {
    QPointer<QWidget> Control;
    QRect DesignGeometry;
    unsigned Anchors;
  };
  QSize FDesignSize;
  std::vector<TPlaced> FPlaced;
};

}  // namespace zelkor
