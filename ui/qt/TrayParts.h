// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pieces of the main window's notification-area side: the tray icon that shows one state picture,
// the tray menu's per-service item, and the receiver of the application-wide minimize event.

#include <QAction>
#include <QObject>
#include <QSystemTrayIcon>

#include "ConfigView.h"
#include "Service.h"

namespace zelkor {

class TStatePictures;

// The tray icon, showing the picture of ilSquare at its picture index (0 when it is made).
class TStateTrayIcon : public QSystemTrayIcon {
  Q_OBJECT
 public:
  TStateTrayIcon(const TStatePictures& pictures, QObject* parent);
  void SetPictureIndex(TServiceStatus index);
  TServiceStatus PictureIndex() const { return FPictureIndex; }

 private:
  const TStatePictures& FPictures;
  TServiceStatus FPictureIndex = ssUnknown;
};

// A per-service item of the tray menu, under the id its click is delivered with.
class TTrayServiceItem : public QAction {
  Q_OBJECT
 public:
  TTrayServiceItem(TTrayItemId id, const TStatePictures& pictures, QObject* parent);
  TTrayItemId Id() const { return FId; }
  // The service's caption, shown literally.
  void SetCaption(const QString& caption);
  void SetPictureIndex(TServiceStatus index);
  TServiceStatus PictureIndex() const { return FPictureIndex; }
  // The caption and the state in words, as assistive technology names the item.
  QString SaidText() const;

 private:
  TTrayItemId FId;
  const TStatePictures& FPictures;
  QString FCaption;
  TServiceStatus FPictureIndex = ssUnknown;
};

// Qt has no application-wide minimize; the main window's own minimize stands for it, as that is the
// only window the user can minimize. The signal comes after the state change has been handled.
class TApplicationEvents : public QObject {
  Q_OBJECT
 public:
  explicit TApplicationEvents(QWidget& mainWindow);

 signals:
  void Minimize();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& FMainWindow;
};

}  // namespace zelkor
