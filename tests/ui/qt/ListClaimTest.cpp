// SPDX-License-Identifier: GPL-3.0-or-later
// One running copy per list on Linux, against a session bus of the test's own (dbus-daemon).

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include "ListClaim.h"
#include "PrivateBus.h"

using namespace zelkor;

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

  void aCopyThatEndedLeavesItsListFree() {
    QString firstConnection;
    {
      TListClaim first("/srv/ended", NewCopysBus());
      QCOMPARE(first.Claim(), TCopyClaim::Claimed);
      firstConnection = QStringLiteral("copy%1").arg(FConnections);
    }
    // The copy's end closes its connection, however it ends; the bus then frees the name.
    QDBusConnection::disconnectFromBus(firstConnection);
    TListClaim next("/srv/ended", NewCopysBus());
    const QDBusConnection observer = NewCopysBus();
    QTRY_VERIFY(!observer.interface()->isServiceRegistered(next.BusName()).value());
    QCOMPARE(next.Claim(), TCopyClaim::Claimed);
  }

  void withoutASessionBusEveryCopyRuns() {
    TListClaim alone("/srv/nobus", QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zsm-bus"),
                                                                 QStringLiteral("nobus")));
    QCOMPARE(alone.Claim(), TCopyClaim::Unavailable);
    QCOMPARE(ChooseStartRoute(alone.Claim()), TStartRoute::RunUnguarded);
  }
};

QTEST_GUILESS_MAIN(TListClaimTest)
#include "ListClaimTest.moc"
