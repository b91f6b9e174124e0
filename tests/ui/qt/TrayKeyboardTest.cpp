// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon in a StatusNotifier notification area, activated the way a host does it: a stand-in
// StatusNotifierWatcher on a session bus of the test's own takes the icon's registration, and the
// host's calls go to the item over D-Bus. "ContextMenu" asked of the item (a right click, or the menu
// key on the focused icon) opens the tray menu, which then takes the keyboard; "Activate", which a
// host sends for a left click and for Enter alike, and "SecondaryActivate" leave it shut. Needs an X server (the toolkit's tray goes
// through the desktop's platform theme only there).

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

#include "Config.h"
#include "ConfigTestSupport.h"
#include "NotificationAreas.h"
#include "PrivateBus.h"
#include "TrayParts.h"

using namespace zelkor;
using namespace zelkor::testing;

namespace {

const char* const WatcherService = "org.kde.StatusNotifierWatcher";

// A StatusNotifierWatcher with a host registered, as a panel that hosts items is. It answers from a
// thread of its own: the toolkit asks it with blocking calls from the window's thread.
class TStandInWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

 public:
  bool IsStatusNotifierHostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }
  QStringList RegisteredStatusNotifierItems() const {
    QMutexLocker lock(&FMutex);
    return FItems;
  }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // An item may name its bus name or, with a path, leave the sender to tell it.
    const QString item = service.startsWith('/') ? message.service() + service : service;
    QMutexLocker lock(&FMutex);
    FItems << item;
  }
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  mutable QMutex FMutex;
  QStringList FItems;
};

QString BusAddress;

}  // namespace

class TTrayKeyboardTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TConfigEnvironment> Env;
  std::unique_ptr<TScopedNotificationArea> Panel;
  std::unique_ptr<TConfigF> Window;
  QThread FWatcherThread;
  TStandInWatcher* FWatcher = nullptr;
  QString FItemService;

  // The host's side: a connection of its own, calling the item without waiting (the item answers on
  // the window's thread, which the test holds).
  QDBusConnection Host() { return QDBusConnection::connectToBus(BusAddress, QStringLiteral("host")); }

  void CallItem(const QString& method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(FItemService, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method);
    call << 10 << 10;
    QVERIFY(Host().send(call));
  }

 private slots:
  void initTestCase() {
    if (BusAddress.isEmpty()) QSKIP("no private session bus (dbus-daemon missing)");
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server");
    QApplication::setApplicationName("Zelkor Service Monitor");
    auto* watcher = new TStandInWatcher();
    FWatcher = watcher;
    watcher->moveToThread(&FWatcherThread);
    connect(&FWatcherThread, &QThread::finished, watcher, &QObject::deleteLater);
    FWatcherThread.start();
    QDBusConnection bus = QDBusConnection::connectToBus(BusAddress, QStringLiteral("watcher"));
    QVERIFY(bus.isConnected());
    QVERIFY(bus.registerObject("/StatusNotifierWatcher", watcher,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    QVERIFY(bus.registerService(WatcherService));

    Env = std::make_unique<TConfigEnvironment>();
    Panel = std::make_unique<TScopedNotificationArea>(TNotificationAreas{false, true, true});
    Window = std::make_unique<TConfigF>();
    Window->show();
    QVERIFY(Window->TrayIcon != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!FWatcher->RegisteredStatusNotifierItems().isEmpty(), 10000);
    const QString item = FWatcher->RegisteredStatusNotifierItems().first();
    FItemService = item.section('/', 0, 0);
  }

  void cleanupTestCase() {
    Window.reset();
    Panel.reset();
    Env.reset();
    FWatcherThread.quit();
    FWatcherThread.wait();
  }

  void cleanup() {
    if (Window && Window->pmTray->isVisible()) Window->pmTray->hide();
  }

  void aHostsActivationOpensTheTrayMenuWithTheKeyboardInIt_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Activate: a left click, or Enter on the focused icon") << "Activate" << false;
    QTest::newRow("ContextMenu asked of the item") << "ContextMenu" << true;
    QTest::newRow("SecondaryActivate: a middle click") << "SecondaryActivate" << false;
  }
  void aHostsActivationOpensTheTrayMenuWithTheKeyboardInIt() {
    QFETCH(QString, method);
    QFETCH(bool, opens);
    QVERIFY(!Window->pmTray->isVisible());
    CallItem(method);
    if (opens) {
      QTRY_VERIFY(Window->pmTray->isVisible());
      QCOMPARE(QApplication::activePopupWidget(), Window->pmTray);
    } else {
      // Long enough for the call to have arrived and been answered.
      QTest::qWait(500);
      QVERIFY(!Window->pmTray->isVisible());
    }
  }

  // Once open from the keyboard, the menu is walked by the keyboard: Enter on "Configuration" brings
  // the window hidden in the tray back.
  void theMenuOpenedByTheMenuKeyIsWalkedByTheKeyboard() {
    Window->setWindowState(Window->windowState() | Qt::WindowMinimized);
    QTRY_VERIFY(Window->isHidden());
    CallItem("ContextMenu");
    QTRY_VERIFY(Window->pmTray->isVisible());
    QTest::keyClick(Window->pmTray, Qt::Key_Down);
    QCOMPARE(Window->pmTray->activeAction(), Window->N1);
    QTest::keyClick(Window->pmTray, Qt::Key_Return);
    QTRY_VERIFY(Window->isVisible());
  }
};

int main(int argc, char* argv[]) {
  // The toolkit settles on the session bus the first time anything asks for it: the private one is in
  // place before the application is made.
  QTemporaryDir folder;
  TPrivateBus bus;
  if (!QStandardPaths::findExecutable("dbus-daemon").isEmpty() && folder.isValid())
    BusAddress = bus.StartWithoutActivation(folder.path());
  if (!BusAddress.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", BusAddress.toUtf8());
  QApplication application(argc, argv);
  TTrayKeyboardTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "TrayKeyboardTest.moc"
