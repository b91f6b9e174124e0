#include "DragSourceList.h"

#include <QDrag>
#include <QMouseEvent>
#include <cmath>
#include <utility>

namespace zelkor {

TListDragData::TListDragData(QListWidget& source) : FSource(&source) {
  // Some platforms pass no drag without at least one format; the content itself is never read.
  setData(Format, QByteArray());
}

QListWidget* TListDragData::DraggedList(const QMimeData* data) {
  const auto* listData = qobject_cast<const TListDragData*>(data);
  return listData != nullptr ? listData->Source() : nullptr;
}

TDragSourceListWidget::TDragSourceListWidget(QWidget* parent) : QListWidget(parent) {
  // The drag is started here, never by the view's own machinery, which would copy the items with
  // their attached objects.
  setDragEnabled(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void TDragSourceListWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QListWidget::mousePressEvent(event);
    return;
  }
  FPressPosition = event->position();
  FPressGlobalPosition = event->globalPosition();
  const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
  const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
  const QListWidgetItem* entry = itemAt(FPressPosition.toPoint());
  if (entry != nullptr && entry->isSelected() && (!shift || ctrl)) {
    FPress = TPress::ArmedKeeping;
    event->accept();
    return;
  }
  FPress = shift || ctrl ? TPress::Selecting : TPress::Armed;
  QListWidget::mousePressEvent(event);
}

void TDragSourceListWidget::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TDragSourceListWidget::mouseMoveEvent(QMouseEvent* event) {
  const bool buttonDown = event->buttons().testFlag(Qt::LeftButton);
  if (!buttonDown || FPress == TPress::None || FPress == TPress::Selecting) {
    QListWidget::mouseMoveEvent(event);  // a Shift or Ctrl press sweeps the selection as usual
    return;
  }
  event->accept();
  if (FPress == TPress::Dragged) return;
  const QPointF moved = event->position() - FPressPosition;
  if (std::abs(moved.x()) >= DragThreshold || std::abs(moved.y()) >= DragThreshold) {
    FPress = TPress::Dragged;
    BeginDrag();
  }
  // Below the threshold the pointer may wander without touching the selection.
}

void TDragSourceListWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QListWidget::mouseReleaseEvent(event);
    return;
  }
  const TPress press = std::exchange(FPress, TPress::None);
  switch (press) {
    case TPress::ArmedKeeping:
      ClickPlainly(*event);
      return;
    case TPress::Dragged:
      event->accept();  // the drag has had this press; the view's own handling must not see its end
      return;
    default:
      QListWidget::mouseReleaseEvent(event);
      return;
  }
}

// A press that kept the selection and came to nothing is replayed as a click without modifiers at
// the place of the press, so the view's own extended selection (with its range anchor) handles it.
void TDragSourceListWidget::ClickPlainly(const QMouseEvent& release) {
  const QPointF scenePosition = release.scenePosition() - release.position() + FPressPosition;
  QMouseEvent press(QEvent::MouseButtonPress, FPressPosition, scenePosition, FPressGlobalPosition,
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, release.pointingDevice());
  QListWidget::mousePressEvent(&press);
  QMouseEvent plainRelease(QEvent::MouseButtonRelease, FPressPosition, scenePosition, FPressGlobalPosition,
                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier, release.pointingDevice());
  QListWidget::mouseReleaseEvent(&plainRelease);
}

void TDragSourceListWidget::BeginDrag() {
  emit DragStarting();
  // The drag and its data belong to Qt from here on: it deletes both once the drag is over.
  auto* drag = new QDrag(this);
  drag->setMimeData(new TListDragData(*this));
  drag->exec(Qt::CopyAction);
  // The release ended the drag, not the view's own press handling.
  setState(QAbstractItemView::NoState);
}

}  // namespace zelkor
