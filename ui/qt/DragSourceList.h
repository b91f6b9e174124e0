// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A list box that starts a drag of its whole selection by itself, by the press rules of
// TListPressRules (a press on a selected entry keeps a multi-entry selection so it can be picked up;
// a drag starts past the drag threshold). The dragged data names the list it comes from (see
// TListDragData); a drop target reads the selection from there, so the drop position does not matter.

#include <QListWidget>
#include <QMimeData>
#include <QPointF>
#include <QPointer>

#include "ListPressRules.h"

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

// A mouse event of a list's viewport as the press rules take it.
TPointerEvent ListPointerEvent(const QMouseEvent& event);

class TDragSourceListWidget : public QListWidget {
  Q_OBJECT

 public:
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

  TListPressRules FRules;
  QPointF FPressPosition;  // where the left button went down, in viewport coordinates
  QPointF FPressGlobalPosition;
};

}  // namespace zelkor
