// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running copy per list on Linux: the first copy started in a directory owns a session-bus name
// made from the directory's key; a later copy finds the name taken, asks its owner over the bus to
// bring its main window forward, and ends. The bus frees the name when its owner ends, however it
// ends, so a crashed copy leaves nothing stale behind. Without a session bus every copy runs.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "SingleCopy.h"

namespace zelkor {

class TListClaim : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.zelkor.ServiceMonitor.List")
 public:
  // The list of the directory given (its full path), claimed on this bus.
  explicit TListClaim(const QString& directory, const QDBusConnection& bus = QDBusConnection::sessionBus(),
                      QObject* parent = nullptr);

  // Tries to own the list's bus name; when it is owned already the owner is not yet asked anything.
  TCopyClaim Claim();
  // Asks the copy owning the name to show its main window; false when nothing answered in time (the
  // copy is hung or stopped) or what holds the name is no copy of this program.
  bool AskFirstCopyToShow();

  const QString& BusName() const { return FBusName; }

 public slots:
  // Called over the bus by a later copy of the same list.
  Q_SCRIPTABLE void ShowMainWindow();

 signals:
  // The later copy waits for the answer, which goes once this has been handled: connect it queued
  // where bringing the window forward may take a while.
  void ShowMainWindowRequested();

 private:
  QDBusConnection FBus;
  QString FBusName;
};

}  // namespace zelkor
