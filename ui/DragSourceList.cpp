#include "DragSourceList.h"

#include <QDrag>
#include <QMouseEvent>
#include <cmath>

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
  FPressed = true;
  FPressPosition = event->position();
  FPressGlobalPosition = event->globalPosition();
  const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
  const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
  const QListWidgetItem* entry = itemAt(FPressPosition.toPoint());
  if (entry != nullptr && entry->isSelected() && (!shift || ctrl)) {
    FKeptSelection = true;
    FDragArmed = true;
    event->accept();
    return;
  }
  FKeptSelection = false;
  FDragArmed = !shift && !ctrl;
  QListWidget::mousePressEvent(event);
}

void TDragSourceListWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!FPressed || !event->buttons().testFlag(Qt::LeftButton)) {
    QListWidget::mouseMoveEvent(event);
    return;
  }
  if (!FDragArmed) {
    QListWidget::mouseMoveEvent(event);  // a Shift or Ctrl press sweeps the selection as usual
    return;
  }
  const QPointF moved = event->position() - FPressPosition;
  if (std::abs(moved.x()) >= DragThreshold || std::abs(moved.y()) >= DragThreshold) {
    ForgetPress();
    BeginDrag();
  }
  // Below the threshold the pointer may wander without touching the selection.
  event->accept();
}

void TDragSourceListWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !FPressed) {
    QListWidget::mouseReleaseEvent(event);
    return;
  }
  const bool keptSelection = FKeptSelection;
  ForgetPress();
  if (keptSelection) {
    ClickPlainly(*event);
    return;
  }
  QListWidget::mouseReleaseEvent(event);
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

void TDragSourceListWidget::ForgetPress() {
  FPressed = false;
  FDragArmed = false;
  FKeptSelection = false;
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
