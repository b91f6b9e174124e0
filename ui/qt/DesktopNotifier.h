// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows a notification through the desktop's notification service (org.freedesktop.Notifications on
// the session bus), or, where no service answers, through a balloon of the tray icon's own. A click
// on either comes back as Clicked.
//
// Nothing here waits on the bus: the calls go out asynchronously with a short time-out, and a
// service that does not answer in time gets the balloon instead.

#include <QDBusConnection>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

namespace zelkor {

class TDesktopNotifier : public QObject {
  Q_OBJECT
 public:
  // The balloon of the tray's own: title, body, icon. It may do nothing (no tray icon yet).
  using TBalloon = std::function<void(const QString& title, const QString& body, const QIcon& icon)>;

  static constexpr int CallTimeoutMs = 3000;
  // The picture as the desktop is handed it: the state picture enlarged pixel by pixel, so that a
  // service that draws it larger keeps it sharp.
  static constexpr int ImageSize = 64;
  // The desktop entry the program is installed under: desktops file their per-application
  // notification settings by it.
  static constexpr const char* DesktopEntry = "zelkor-service-monitor";

  // The label is the click's: what "Configuration" does.
  TDesktopNotifier(const QDBusConnection& bus, const QString& actionLabel, TBalloon balloon,
                   QObject* parent = nullptr);

  void Show(const QString& title, const QString& body, const QImage& picture);

  // The balloon's click, which the tray icon reports (messageClicked).
  void BalloonClicked() { emit Clicked(); }

 signals:
  void Clicked();

 private slots:
  void OnActionInvoked(uint id, const QString& action);
  void OnNotificationClosed(uint id, uint reason);

 private:
  void Notify(const QString& title, const QString& body, const QImage& picture);

  QDBusConnection FBus;
  QString FActionLabel;
  TBalloon FBalloon;
  // The notifications of this program the service still shows: a signal for another program's is
  // not ours to act on.
  QSet<uint> FShown;
  // Whether the service takes markup in the body, once it has said.
  bool FCapabilitiesKnown = false;
  bool FBodyMarkup = false;
};

}  // namespace zelkor
