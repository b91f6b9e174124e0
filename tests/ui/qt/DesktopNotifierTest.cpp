// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop notification on Linux, against a stand-in for the desktop's notification service on a
// session bus of the test's own (dbus-daemon, with no services it could start on demand).

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "DesktopNotifier.h"
#include "PrivateBus.h"
#include "StatePictures.h"

using namespace zelkor;

namespace {

const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// One recorded Notify call, with its fields in the order of the method's arguments, so a test can
// check each argument the notifier sent.
struct TNotifyCall {
  QString AppName;
  uint ReplacesId;
  QString AppIcon;
  QString Summary;
  QString Body;
  QStringList Actions;
  QVariantMap Hints;
  int Timeout;
};

// What the fallback callback received; a test expects none when the daemon on the bus took the
// notification.
struct TBalloonCall {
  QString Title;
  QString Body;
};

}  // namespace

// What a notification daemon offers on the bus, recording what it is asked.
class TFakeNotifications : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  QList<TNotifyCall> Calls;
  QStringList Capabilities{"body", "actions"};
  // Only GetCapabilities honours it: its reply is marked delayed and never sent, so the caller
  // waits until its own call timeout.
  bool Silent = false;  // takes the calls and never answers
  // Pre-incremented in Notify, so the first call gets 42, and afterwards NextId equals the id of
  // the latest notification.
  uint NextId = 41;

 public slots:
  QStringList GetCapabilities() {
    if (Silent) setDelayedReply(true);
    return Capabilities;
  }
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
    Calls.append({appName, replacesId, appIcon, summary, body, actions, hints, timeout});
    return ++NextId;
  }
};

class TDesktopNotifierTest : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir FDirectory;
  TPrivateBus FBus;
  QString FAddress;
  int FConnections = 0;
  std::unique_ptr<TFakeNotifications> FService;
  QString FServiceConnection;
  QList<TBalloonCall> FBalloons;
  const TStatePictures FPictures;

  // Each connection gets a fresh name from the shared counter, because connectToBus with a name
  // already in use returns that same connection; names run "service1", "connection2", and so on.
  QDBusConnection NewConnection() {
    return QDBusConnection::connectToBus(FAddress, QStringLiteral("connection%1").arg(++FConnections));
  }

  // "Configuration" is the label the notifier gives its default action; the callback records
  // balloons instead of showing them.
  std::unique_ptr<TDesktopNotifier> NewNotifier() {
    return std::make_unique<TDesktopNotifier>(
        NewConnection(), "Configuration",
        [this](const QString& title, const QString& body, const QIcon&) { FBalloons.append({title, body}); });
  }

  // The daemon's signal, as it sends it.
  void SendSignal(const QString& name, const QList<QVariant>& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(NotificationsPath, NotificationsService, name);
    signal.setArguments(arguments);
    QVERIFY(QDBusConnection(FServiceConnection).send(signal));
  }

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) QSKIP("dbus-daemon is not installed");
    QVERIFY(FDirectory.isValid());
    // A bus that starts nothing on demand: a notification daemon installed on the machine must not
    // answer in the stand-in's place.
    FAddress = FBus.StartWithoutActivation(FDirectory.path());
    QVERIFY(!FAddress.isEmpty());
  }

  void cleanupTestCase() { FBus.Stop(); }

  void init() {
    FBalloons.clear();
    FService = std::make_unique<TFakeNotifications>();
    FServiceConnection = QStringLiteral("service%1").arg(++FConnections);
    QDBusConnection bus = QDBusConnection::connectToBus(FAddress, FServiceConnection);
    // ExportAllSlots makes GetCapabilities and Notify callable under the interface named in
    // Q_CLASSINFO.
    QVERIFY(bus.registerObject(NotificationsPath, FService.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(NotificationsService));
  }

  void cleanup() {
    QDBusConnection::disconnectFromBus(FServiceConnection);
    FService.reset();
  }

  void theServiceIsAskedWithTitleBodyPictureAndTheDefaultAction() {
    const auto notifier = NewNotifier();
    notifier->Show("Zelkor Service Monitor", "Alpha stopped\nBeta is running again", FPictures.Image(ssUnknown));
    QTRY_COMPARE(FService->Calls.size(), 1);
    const TNotifyCall& call = FService->Calls[0];
    QCOMPARE(call.AppName, QString("Zelkor Service Monitor"));
    QCOMPARE(call.Summary, QString("Zelkor Service Monitor"));
    QCOMPARE(call.Body, QString("Alpha stopped\nBeta is running again"));
    // An id of 0 asks for a new notification rather than replacing one, and -1 leaves the expiry
    // to the daemon.
    QCOMPARE(call.ReplacesId, 0u);
    QCOMPARE(call.Actions, (QStringList{"default", "Configuration"}));
    QCOMPARE(call.Timeout, -1);
    QCOMPARE(call.Hints.value("desktop-entry").toString(), QString("zelkor-service-monitor"));

    // The state picture, enlarged pixel by pixel, in the image-data structure of the notifications protocol.
    const QDBusArgument image = call.Hints.value("image-data").value<QDBusArgument>();
    // Width, height, row stride, has-alpha, bits per sample, channels, then the pixel bytes.
    QCOMPARE(image.currentSignature(), QString("(iiibiiay)"));
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray bytes;
    image.beginStructure();
    image >> width >> height >> stride >> alpha >> bits >> channels >> bytes;
    image.endStructure();
    QCOMPARE(width, TDesktopNotifier::ImageSize);
    QCOMPARE(height, TDesktopNotifier::ImageSize);
    QCOMPARE(stride, width * 4);
    QVERIFY(alpha);
    QCOMPARE(bits, 8);
    QCOMPARE(channels, 4);
    QCOMPARE(bytes.size(), stride * height);
    const QImage expected = FPictures.Image(ssUnknown);
    // Each source pixel becomes a scale-by-scale block; with a scale of 4, pixel (15, 9) is
    // checked at byte 36 * stride + 240, the top-left of its block.
    const int scale = TDesktopNotifier::ImageSize / TStatePictures::Width;
    for (const QPoint at : {QPoint(8, 8), QPoint(0, 0), QPoint(15, 9)}) {
      const QRgb pixel = expected.pixel(at);
      const int offset = at.y() * scale * stride + at.x() * scale * 4;
      // The bytes are read as R, G, B, A, so this also checks the byte order the notifier sends.
      QCOMPARE(QRgb(qRgba(uchar(bytes[offset]), uchar(bytes[offset + 1]), uchar(bytes[offset + 2]), uchar(bytes[offset + 3]))),
               pixel);
    }
    QVERIFY(FBalloons.isEmpty());
  }

  void aServiceThatTakesMarkupGetsTheBodyEscaped() {
    // Added before the notifier exists, so whenever it asks for capabilities, markup is among
    // them.
    FService->Capabilities << "body-markup";
    const auto notifier = NewNotifier();
    notifier->Show("Zelkor Service Monitor", "A<B> & C stopped", FPictures.Image(ssStopped));
    QTRY_COMPARE(FService->Calls.size(), 1);
    // The daemon would parse markup, so the characters must arrive as entities to be shown as
    // written.
    QCOMPARE(FService->Calls[0].Body, QString("A&lt;B&gt; &amp; C stopped"));
  }

  void onlyAClickOnANotificationOfOursStillShownIsClicked() {
    const auto notifier = NewNotifier();
    QSignalSpy clicked(notifier.get(), &TDesktopNotifier::Clicked);
    notifier->Show("Zelkor Service Monitor", "Alpha stopped", FPictures.Image(ssStopped));
    QTRY_COMPARE(FService->Calls.size(), 1);
    // Notify has run once, so NextId now holds the id that call returned.
    const uint ours = FService->NextId;
    QTest::qWait(50);  // the reply with the id reaches the notifier

    // Of the three, only the third names our id together with the default action; the first two
    // must not count as clicks.
    SendSignal("ActionInvoked", {ours - 1, QString("default")});  // another program's
    SendSignal("ActionInvoked", {ours, QString("other")});
    SendSignal("ActionInvoked", {ours, QString("default")});
    QTRY_COMPARE(clicked.count(), 1);
    // Reason 2 means the user dismissed it; once it is closed, a later action on the same id must
    // be ignored.
    SendSignal("NotificationClosed", {ours, 2u});
    SendSignal("ActionInvoked", {ours, QString("default")});
    // A fixed wait, because QTRY cannot show that a second click never arrives.
    QTest::qWait(200);
    QCOMPARE(clicked.count(), 1);
  }

  void withoutTheServiceOnTheBusTheTraysBalloonShows() {
    // The connection stays up; only the name goes, so nobody owns the notifications service.
    QVERIFY(QDBusConnection(FServiceConnection).unregisterService(NotificationsService));
    const auto notifier = NewNotifier();
    QSignalSpy clicked(notifier.get(), &TDesktopNotifier::Clicked);
    notifier->Show("Zelkor Service Monitor", "Alpha stopped", FPictures.Image(ssStopped));
    QTRY_COMPARE(FBalloons.size(), 1);
    QCOMPARE(FBalloons[0].Title, QString("Zelkor Service Monitor"));
    QCOMPARE(FBalloons[0].Body, QString("Alpha stopped"));
    // A click on the fallback balloon reaches callers through the same Clicked signal.
    notifier->BalloonClicked();
    QCOMPARE(clicked.count(), 1);
  }

  void withoutASessionBusTheTraysBalloonShowsAtOnce() {
    // The address points nowhere, so the connection never connects, and the balloon is expected
    // within Show itself, with no QTRY.
    TDesktopNotifier notifier(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zsm-bus"),
                                                            QStringLiteral("nobus")),
                              "Configuration",
                              [this](const QString& title, const QString& body, const QIcon&) {
                                FBalloons.append({title, body});
                              });
    notifier.Show("Zelkor Service Monitor", "Alpha stopped", FPictures.Image(ssStopped));
    QCOMPARE(FBalloons.size(), 1);
  }

  void aServiceThatNeverAnswersDoesNotHoldTheProgramAndTheBalloonShows() {
    FService->Silent = true;
    const auto notifier = NewNotifier();
    QElapsedTimer timer;
    timer.start();
    notifier->Show("Zelkor Service Monitor", "Alpha stopped", FPictures.Image(ssStopped));
    // Back before the call gave up: a Show that waited for the answer would have shown the balloon
    // already, after the whole CallTimeoutMs.
    QVERIFY(FBalloons.isEmpty());
    QVERIFY(timer.elapsed() < TDesktopNotifier::CallTimeoutMs);
    // The extra 5000 ms of slack allows for a slow machine once the call gives up.
    QTRY_COMPARE_WITH_TIMEOUT(FBalloons.size(), 1, TDesktopNotifier::CallTimeoutMs + 5000);
  }
};

// QTEST_MAIN runs initTestCase, then each test between init and cleanup, then cleanupTestCase; the
// moc include is needed because the Q_OBJECT classes live in this .cpp.
QTEST_MAIN(TDesktopNotifierTest)
#include "DesktopNotifierTest.moc"
