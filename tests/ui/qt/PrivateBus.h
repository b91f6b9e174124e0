// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dbus-daemon of the test's own, so that nothing of the desktop's session bus answers in a test and
// nothing a test does reaches it. It ends with the test.

#include <QDir>
#include <QFile>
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

  // A session bus listening in that folder that starts nothing on demand, so that a service installed
  // on the machine never answers in a stand-in's place; gives its address, empty when it did not
  // start.
  QString StartWithoutActivation(const QString& folder) {
    QFile config(QDir(folder).filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) return {};
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:tmpdir=" +
                 folder.toUtf8() +
                 "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    return Start({QStringLiteral("--config-file=") + config.fileName()});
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
