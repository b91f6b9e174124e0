// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A working directory of its own, a fake service manager, a settable clock, a tray that is there (or
// not) and captured error reports: what every test of the main window stands on.

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "ErrorReport.h"
#include "FakeServiceManager.h"
#include "Services.h"
#include "WatchedList.h"
#include "NotificationAreas.h"

namespace zelkor::testing {

class TConfigEnvironment {
 public:
  explicit TConfigEnvironment(bool trayAvailable = true)
      : FPreviousDirectory(QDir::currentPath()),
        FManagerInPlace(Manager),
        FClockInPlace([this] { return Now; }),
        FTray(trayAvailable),
        FReports([this](const QString& caption, const QString& text) { Reports << caption + ": " + text; }) {
    QDir::setCurrent(FDirectory.path());
  }
  ~TConfigEnvironment() { QDir::setCurrent(FPreviousDirectory); }

  // Writes "services.xml" the way the program itself does.
  static void WriteWatchedList(const std::vector<TWatched>& services) { testing::WriteWatchedList(services); }

  void AdvanceSeconds(double seconds) { Now += seconds / 86400.0; }

  // Reports are put up once the failing event is over; this lets them arrive.
  QStringList TakeReports() {
    QApplication::processEvents();
    QStringList taken = Reports;
    Reports.clear();
    return taken;
  }

  std::size_t PathQuestions() const { return Manager.CountServiceOpens(sc::ServiceQueryConfig); }
  std::size_t StateQuestions() const { return Manager.CountCalls("QueryStatus"); }

  TFakeServiceManager Manager;
  TDateTime Now = EncodeDateTime(2026, 12, 12, 8, 0, 0, 0);
  QStringList Reports;

 private:
  QString FPreviousDirectory;
  QTemporaryDir FDirectory;
  TScopedServiceManager FManagerInPlace;
  TScopedClock FClockInPlace;
  TScopedNotificationArea FTray;
  TScopedErrorReportSink FReports;
};

// Runs action on the modal window of that object name as soon as it is up (the caller then opens it).
inline void WhenModalOpens(const QString& objectName, std::function<void(QWidget&)> action) {
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, objectName, action = std::move(action)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal->objectName() != objectName) return;
    poll->stop();
    poll->deleteLater();
    action(*modal);
  });
  poll->start();
}

}  // namespace zelkor::testing
