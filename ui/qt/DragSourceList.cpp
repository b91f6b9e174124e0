// SPDX-License-Identifier: GPL-3.0-or-later
#include "DragSourceList.h"

#include <QDrag>
#include <QMouseEvent>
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

TPointerEvent ListPointerEvent(const QMouseEvent& event) {
  const QPoint position = event.position().toPoint();
  TPointerEvent pointer;
  pointer.X = position.x();
  pointer.Y = position.y();
  if (event.type() == QEvent::MouseMove) {
    pointer.LeftButton = event.buttons().testFlag(Qt::LeftButton);
  } else {
    pointer.LeftButton = event.button() == Qt::LeftButton;
    pointer.OtherButton = event.button() != Qt::LeftButton && event.button() != Qt::NoButton;
  }
  pointer.Shift = event.modifiers().testFlag(Qt::ShiftModifier);
  pointer.Ctrl = event.modifiers().testFlag(Qt::ControlModifier);
  return pointer;
}

void TDragSourceListWidget::mousePressEvent(QMouseEvent* event) {
  const bool left = event->button() == Qt::LeftButton;
  if (left) {
    FPressPosition = event->position();
    FPressGlobalPosition = event->globalPosition();
  }
  const QListWidgetItem* entry = itemAt(event->position().toPoint());
  if (FRules.Press(ListPointerEvent(*event), entry != nullptr && entry->isSelected()) ==
      TListPressRules::TAnswer::LeaveAlone) {
    event->accept();
    return;
  }
  QListWidget::mousePressEvent(event);
}

void TDragSourceListWidget::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TDragSourceListWidget::mouseMoveEvent(QMouseEvent* event) {
  switch (FRules.Move(ListPointerEvent(*event))) {
    case TListPressRules::TAnswer::StartDrag:
      event->accept();
      BeginDrag();
      return;
    case TListPressRules::TAnswer::LeaveAlone:
      event->accept();
      return;
    default:
      QListWidget::mouseMoveEvent(event);
      return;
  }
}

void TDragSourceListWidget::mouseReleaseEvent(QMouseEvent* event) {
  switch (FRules.Release(ListPointerEvent(*event))) {
    case TListPressRules::TAnswer::ClickPlainly:
      ClickPlainly(*event);
      return;
    case TListPressRules::TAnswer::LeaveAlone:
      event->accept();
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
