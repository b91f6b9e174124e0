// SPDX-License-Identifier: GPL-3.0-or-later
// One running copy per list on Linux, against a session bus of the test's own (dbus-daemon). A first
// copy that must be stopped is this test program again, started in its first-copy role.

#include <signal.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ListClaim.h"
#include "PrivateBus.h"

using namespace zelkor;

namespace {

const char* const FirstCopyRole = "--first-copy";

// The first-copy role: claims the list of directory on the bus at address, says "claimed" (or what
// it found instead), then answers later copies, saying "shown" for each, until it is ended.
int RunFirstCopy(int argc, char* argv[], const QString& address, const QString& directory) {
  QCoreApplication application(argc, argv);
  TListClaim claim(directory, QDBusConnection::connectToBus(address, QStringLiteral("first")));
  QObject::connect(&claim, &TListClaim::ShowMainWindowRequested, [] {
    std::puts("shown");
    std::fflush(stdout);
  });
  const bool claimed = claim.Claim() == TCopyClaim::Claimed;
  std::puts(claimed ? "claimed" : "not claimed");
  std::fflush(stdout);
  return claimed ? QCoreApplication::exec() : 1;
}

}  // namespace

class TListClaimTest : public QObject {
  Q_OBJECT
 private:
  TPrivateBus FBus;
  QString FAddress;
  int FConnections = 0;

  // A connection of its own, as a copy of the program has.
  QDBusConnection NewCopysBus() {
    return QDBusConnection::connectToBus(FAddress, QStringLiteral("copy%1").arg(++FConnections));
  }

 private slots:
  void initTestCase() {
    // CTest reports this as a skip, not a pass (the test's SKIP_REGULAR_EXPRESSION).
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) QSKIP("dbus-daemon is not installed");
    FAddress = FBus.Start({"--session"});
    QVERIFY(!FAddress.isEmpty());
  }

  void cleanupTestCase() { FBus.Stop(); }

  void aLaterCopyOfTheListFindsItHeldAndTheFirstShowsItsWindow() {
    TListClaim first("/home/ana/lists", NewCopysBus());
    QSignalSpy shown(&first, &TListClaim::ShowMainWindowRequested);
    QCOMPARE(first.Claim(), TCopyClaim::Claimed);

    TListClaim later("/home/ana/lists/", NewCopysBus());  // the same directory, written otherwise
    QCOMPARE(later.Claim(), TCopyClaim::HeldByAnother);
    QVERIFY(later.AskFirstCopyToShow());
    QTRY_COMPARE(shown.count(), 1);

    // Another directory, even one differing in case only, is another list.
    TListClaim other("/home/ana/Lists", NewCopysBus());
    QCOMPARE(other.Claim(), TCopyClaim::Claimed);
  }

  // A first copy stopped (SIGSTOP) holds the list and answers nothing: the later copy gives up after
  // its bound instead of the bus's 25 s, so the first copy, let go again after 10 s, answers too late.
  // Once the first copy has ended, however it ended, the list is free again.
  void aStoppedFirstCopyIsGivenUpOnAndFreesTheListWhenItEnds() {
    QProcess first;
    first.start(QCoreApplication::applicationFilePath(), {FirstCopyRole, FAddress, QStringLiteral("/srv/stopped")});
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readLine().trimmed(), QByteArray("claimed"));
    const auto pid = static_cast<pid_t>(first.processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);

    TListClaim later("/srv/stopped", NewCopysBus());
    QCOMPARE(later.Claim(), TCopyClaim::HeldByAnother);
    std::thread resume([pid] {
      std::this_thread::sleep_for(std::chrono::seconds(10));
      ::kill(pid, SIGCONT);
    });
    const bool answered = later.AskFirstCopyToShow();
    resume.join();
    QVERIFY2(!answered, "the later copy waited for a stopped first copy until it was let go");
    // The request reached the first copy all the same, and was answered once it ran again.
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readLine().trimmed(), QByteArray("shown"));

    first.kill();
    QVERIFY(first.waitForFinished(10000));
    // A copy started again (each try a copy of its own), until the bus has seen the first one go.
    TCopyClaim claim{};
    QElapsedTimer trying;
    trying.start();
    for (;;) {
      claim = TListClaim("/srv/stopped", NewCopysBus()).Claim();
      if (claim != TCopyClaim::HeldByAnother || trying.hasExpired(10000)) break;
      QTest::qWait(100);
    }
    QCOMPARE(claim, TCopyClaim::Claimed);
  }

  // What holds the list's name may be no copy of this program at all: nothing answers the request.
  void aNameHeldByAnotherProgramIsNoFirstCopy() {
    TListClaim later("/srv/squatted", NewCopysBus());
    QDBusConnection squatter = NewCopysBus();
    QCOMPARE(squatter.interface()->registerService(later.BusName()).value(),
             QDBusConnectionInterface::ServiceRegistered);
    QCOMPARE(later.Claim(), TCopyClaim::HeldByAnother);
    QVERIFY(!later.AskFirstCopyToShow());
  }

  void withoutASessionBusEveryCopyRuns() {
    TListClaim alone("/srv/nobus", QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zsm-bus"),
                                                                 QStringLiteral("nobus")));
    QCOMPARE(alone.Claim(), TCopyClaim::Unavailable);
    QCOMPARE(ChooseStartRoute(alone.Claim()), TStartRoute::RunUnguarded);
  }
};

int main(int argc, char* argv[]) {
  if (argc == 4 && qstrcmp(argv[1], FirstCopyRole) == 0)
    return RunFirstCopy(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  QCoreApplication application(argc, argv);
  TListClaimTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "ListClaimTest.moc"
