// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayParts.h"

#include <QAccessible>
#include <QEvent>
#include <QWindowStateChangeEvent>
#include <QTimer>
#include <QWidget>

#include "MenuCaption.h"
#include "StatePictures.h"
#include "StateWords.h"

namespace zelkor {

TStateTrayIcon::TStateTrayIcon(const TStatePictures& pictures, QObject* parent)
    : QSystemTrayIcon(parent), FPictures(pictures) {
  setIcon(FPictures.TrayIcon(FPictureIndex));
}

void TStateTrayIcon::SetPictureIndex(TServiceStatus index) {
  if (index == FPictureIndex) return;
  FPictureIndex = index;
  setIcon(FPictures.TrayIcon(index));
}

TTrayServiceItem::TTrayServiceItem(TTrayItemId id, const TStatePictures& pictures, QObject* parent)
    : QAction(parent), FId(id), FPictures(pictures) {
  setIcon(FPictures.Icon(FPictureIndex));
}

void TTrayServiceItem::SetCaption(const QString& caption) {
  FCaption = caption;
  setText(QString::fromStdString(LiteralMenuCaption(caption.toStdString())));
}

QString TTrayServiceItem::SaidText() const {
  return QString::fromStdString(ServiceInWords(FCaption.toStdString(), {}, FPictureIndex));
}

void TTrayServiceItem::SetPictureIndex(TServiceStatus index) {
  const bool changed = index != FPictureIndex;
  FPictureIndex = index;
  setIcon(FPictures.Icon(index));
  if (!changed) return;
  // A screen reader on the open menu hears the new state.
  QAccessibleEvent event(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

TApplicationEvents::TApplicationEvents(QWidget& mainWindow) : QObject(&mainWindow), FMainWindow(mainWindow) {
  FMainWindow.installEventFilter(this);
}

bool TApplicationEvents::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &FMainWindow && event->type() == QEvent::WindowStateChange) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool becameMinimized = !(change->oldState() & Qt::WindowMinimized) && FMainWindow.isMinimized();
    // Hiding a window from inside its own state change confuses some window managers; let the
    // change finish first. Only a visible window is minimized by the user.
    if (becameMinimized && FMainWindow.isVisible()) QTimer::singleShot(0, this, &TApplicationEvents::Minimize);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zelkor
