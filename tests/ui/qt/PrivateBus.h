// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dbus-daemon of the test's own, so that nothing of the desktop's session bus answers in a test and
// nothing a test does reaches it. It ends with the test.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zelkor {

class TPrivateBus {
 public:
  ~TPrivateBus() { Stop(); }

  // Starts the daemon with these arguments (it stays in the foreground and prints its address) and
  // gives its address; empty when it did not start.
  QString Start(QStringList arguments) {
    arguments << QStringLiteral("--nofork") << QStringLiteral("--print-address");
    FDaemon.start(QStringLiteral("dbus-daemon"), arguments);
    if (!FDaemon.waitForStarted() || !FDaemon.waitForReadyRead(10000)) return {};
    return QString::fromUtf8(FDaemon.readLine()).trimmed();
  }

  void Stop() {
    if (FDaemon.state() == QProcess::NotRunning) return;
    FDaemon.terminate();
    FDaemon.waitForFinished(5000);
  }

 private:
  QProcess FDaemon;
};

}  // namespace zelkor
