#pragma once
// A list box that starts a drag of its whole selection by itself, with the press rules of a classic
// desktop list box:
// - a left press on an entry that is already selected (Shift not held, or Ctrl held) keeps the
//   selection, so that a multi-entry selection can be picked up; released before the pointer has
//   moved far enough, it counts as a plain click that leaves that entry alone selected;
// - any other press is an ordinary click of extended selection (Shift extends, Ctrl toggles), and
//   only a press without Shift or Ctrl may then turn into a drag;
// - a drag starts once the pointer is DragThreshold pixels or more away from where the button went
//   down, horizontally or vertically.
// The dragged data names the list it comes from (see TListDragData); a drop target reads the
// selection from there, so the drop position does not matter.

#include <QListWidget>
#include <QMimeData>
#include <QPointF>
#include <QPointer>

namespace zelkor {

// What a list box drags: only the list itself, to be asked for its selection at the drop. Works within
// this process, which is the only place such a drag is accepted.
class TListDragData : public QMimeData {
  Q_OBJECT

 public:
  static constexpr const char* Format = "application/x-zelkor-list-selection";

  explicit TListDragData(QListWidget& source);
  // The list the drag came from; nothing once that list is gone.
  QListWidget* Source() const { return FSource.data(); }
  // The dragged list, when the data is such a drag.
  static QListWidget* DraggedList(const QMimeData* data);

 private:
  QPointer<QListWidget> FSource;
};

class TDragSourceListWidget : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int DragThreshold = 5;

  explicit TDragSourceListWidget(QWidget* parent = nullptr);

 signals:
  // Just before the drag runs; the drag itself then waits for its drop.
  void DragStarting();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // The second press of a double click is a press like any other: no list action hangs on it.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void BeginDrag();
  void ClickPlainly(const QMouseEvent& release);

  // What the left button, while down, is doing on this list.
  enum class TPress {
    None,           // not down, or the press was not ours to handle
    Selecting,      // a Shift or Ctrl press: an ordinary selection, never a drag
    Armed,          // an ordinary click; moving past the threshold starts a drag
    ArmedKeeping,   // the press kept an existing selection; as Armed, or a plain click if let go early
    Dragged,        // the drag is over; what the button still does belongs to it
  };
  TPress FPress = TPress::None;
  QPointF FPressPosition;  // where the button went down, in viewport coordinates
  QPointF FPressGlobalPosition;
};

}  // namespace zelkor
