// SPDX-License-Identifier: GPL-3.0-or-later
// The keyring adapter against a stand-in for the desktop's Secret Service on a session bus of the
// test's own (dbus-daemon, with no services it could start on demand): what it keeps, finds and
// forgets, and that a keyring which is locked, silent, failing or absent neither holds the caller
// beyond the bound nor stops the event loop meanwhile.

#include <libsecret/secret.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "HeldHandlers.h"
#include "PrivateBus.h"
#include "SecretServiceKeyring.h"

using namespace zelkor;
using namespace std::chrono_literals;

namespace {

const QString SecretsService = QStringLiteral("org.freedesktop.secrets");
const QString SecretsRoot = QStringLiteral("/org/freedesktop/secrets");
const QString CollectionPath = SecretsRoot + "/collection/login";
const QString PromptPath = SecretsRoot + "/prompt/";
const QString ItemPrefix = CollectionPath + "/";

// A secret as the Secret Service passes it: (session, parameters, value, content type).
struct TWireSecret {
  QDBusObjectPath Session;
  QByteArray Parameters;
  QByteArray Value;
  QString ContentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const TWireSecret& secret) {
  argument.beginStructure();
  argument << secret.Session << secret.Parameters << secret.Value << secret.ContentType;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TWireSecret& secret) {
  argument.beginStructure();
  argument >> secret.Session >> secret.Parameters >> secret.Value >> secret.ContentType;
  argument.endStructure();
  return argument;
}

}  // namespace

Q_DECLARE_METATYPE(TWireSecret)
using TAttributes = QMap<QString, QString>;
using TSecretsByItem = QMap<QDBusObjectPath, TWireSecret>;

namespace {

// Item paths are never used twice in a run: libsecret keeps the items it has seen by path.
int NextItem = 0;
int NextPrompt = 0;

// A Secret Service with one collection (also the default alias) in memory, recording the members it
// is asked for. It offers only the "plain" session, as a service may.
class TStandInSecrets : public QDBusVirtualObject {
 public:
  enum class TMode {
    Answering,
    Locked,   // the collection is locked; an unlock opens a prompt that never completes
    Silent,   // takes every call and never answers
    Failing,  // answers every call with an error
  };
  struct TItem {
    QString Label;
    TAttributes Attributes;
    QByteArray Secret;
  };

  TMode Mode = TMode::Answering;
  QMap<QString, TItem> Items;  // by path
  QStringList Asked;           // members, in order

  QString AddItem(const TItem& item) {
    const QString path = ItemPrefix + QString::number(++NextItem);
    Items.insert(path, item);
    return path;
  }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    Asked << message.member();
    if (Mode == TMode::Silent) return true;
    if (Mode == TMode::Failing) {
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), "refused"));
      return true;
    }
    connection.send(Answer(message));
    return true;
  }

 private:
  QDBusMessage Answer(const QDBusMessage& message) {
    const QString member = message.member();
    const QList<QVariant> in = message.arguments();
    const QString path = message.path();
    const bool locked = Mode == TMode::Locked;
    if (member == "GetAll") return message.createReply(QVariant(Properties(path)));
    if (member == "OpenSession") {
      if (in.value(0).toString() != "plain")
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"), "plain only");
      return message.createReply(
          {QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(QDBusObjectPath(SecretsRoot + "/session/1"))});
    }
    if (member == "SearchItems") {
      const auto wanted = qdbus_cast<TAttributes>(in.value(0).value<QDBusArgument>());
      QList<QDBusObjectPath> found;
      for (auto item = Items.cbegin(); item != Items.cend(); ++item) {
        bool matches = true;
        for (auto pair = wanted.cbegin(); pair != wanted.cend(); ++pair)
          matches = matches && item->Attributes.value(pair.key()) == pair.value();
        if (matches) found << QDBusObjectPath(item.key());
      }
      const QList<QDBusObjectPath> none;
      return message.createReply({QVariant::fromValue(locked ? none : found), QVariant::fromValue(locked ? found : none)});
    }
    if (member == "Unlock") {
      const QList<QDBusObjectPath> objects = qdbus_cast<QList<QDBusObjectPath>>(in.value(0).value<QDBusArgument>());
      if (!locked)
        return message.createReply({QVariant::fromValue(objects), QVariant::fromValue(QDBusObjectPath("/"))});
      return message.createReply({QVariant::fromValue(QList<QDBusObjectPath>()),
                                  QVariant::fromValue(QDBusObjectPath(PromptPath + QString::number(++NextPrompt)))});
    }
    // The prompt never completes, dismissed or not.
    if (member == "Prompt" || member == "Dismiss") return message.createReply();
    if (member == "GetSecrets") {
      TSecretsByItem secrets;
      for (const QDBusObjectPath& item : qdbus_cast<QList<QDBusObjectPath>>(in.value(0).value<QDBusArgument>()))
        if (Items.contains(item.path())) secrets.insert(item, Wire(Items[item.path()]));
      return message.createReply(QVariant::fromValue(secrets));
    }
    if (member == "GetSecret" && Items.contains(path))
      return message.createReply(QVariant::fromValue(Wire(Items[path])));
    if (member == "Delete" && Items.remove(path) > 0)
      return message.createReply(QVariant::fromValue(QDBusObjectPath("/")));
    if (member == "CreateItem") {
      if (locked) return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.IsLocked"), "locked");
      const auto properties = qdbus_cast<QVariantMap>(in.value(0).value<QDBusArgument>());
      const auto secret = qdbus_cast<TWireSecret>(in.value(1).value<QDBusArgument>());
      TItem item{properties.value("org.freedesktop.Secret.Item.Label").toString(),
                 qdbus_cast<TAttributes>(properties.value("org.freedesktop.Secret.Item.Attributes").value<QDBusArgument>()),
                 secret.Value};
      return message.createReply(
          {QVariant::fromValue(QDBusObjectPath(AddItem(item))), QVariant::fromValue(QDBusObjectPath("/"))});
    }
    if (member == "ReadAlias") return message.createReply(QVariant::fromValue(QDBusObjectPath(CollectionPath)));
    return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"), member);
  }

  static TWireSecret Wire(const TItem& item) {
    return {QDBusObjectPath(SecretsRoot + "/session/1"), {}, item.Secret, QStringLiteral("text/plain")};
  }

  QVariantMap Properties(const QString& path) const {
    if (path == SecretsRoot)
      return {{"Collections", QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(CollectionPath)})}};
    if (!Items.contains(path)) return {};
    const TItem& item = Items[path];
    return {{"Label", item.Label},
            {"Attributes", QVariant::fromValue(item.Attributes)},
            {"Locked", Mode == TMode::Locked},
            {"Created", QVariant::fromValue(quint64(1))},
            {"Modified", QVariant::fromValue(quint64(1))}};
  }
};

}  // namespace

Q_DECLARE_METATYPE(TStandInSecrets::TMode)

namespace {

const TWindowsLogon Alice{"", "alice", "first secret"};
const TWindowsLogon Bob{"ZELKOR", "bob", "second secret"};

}  // namespace

class TSecretServiceKeyringTest : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir FDirectory;
  TPrivateBus FBus;
  QString FAddress;
  int FConnections = 0;
  std::unique_ptr<TStandInSecrets> FService;
  QString FServiceConnection;
  int FNotKept = 0;

  std::unique_ptr<TSecretServiceKeyring> NewKeyring(std::chrono::milliseconds bound) {
    return std::make_unique<TSecretServiceKeyring>([this] { ++FNotKept; }, bound);
  }

  // The stand-in on the bus.
  void PutServiceOnBus() {
    FServiceConnection = QStringLiteral("service%1").arg(++FConnections);
    QDBusConnection bus = QDBusConnection::connectToBus(FAddress, FServiceConnection);
    QVERIFY(bus.registerVirtualObject(SecretsRoot, FService.get(), QDBusConnection::SubPath));
    QVERIFY(bus.registerService(SecretsService));
  }

  // libsecret keeps one proxy of the service for the process, which follows the name's owner as the
  // bus tells it: a test's first call must not go to the stand-in of the test before.
  void AwaitLibsecretForgetsOwner(const QString& owner) {
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    QVERIFY(service != nullptr);
    const auto current = [service] {
      gchar* name = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service));
      const QString text = QString::fromUtf8(name);
      g_free(name);
      return text;
    };
    QTRY_VERIFY(current() != owner);
    g_object_unref(service);
  }

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) QSKIP("dbus-daemon is not installed");
    QVERIFY(FDirectory.isValid());
    // A bus that starts nothing on demand: a keyring installed on the machine must not answer in the
    // stand-in's place.
    FAddress = FBus.StartWithoutActivation(FDirectory.path());
    QVERIFY(!FAddress.isEmpty());
    // libsecret talks on GLib's session bus, which is this one; it must not end the test when the
    // bus goes away first.
    qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress.toUtf8());
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    QVERIFY(session != nullptr);
    g_dbus_connection_set_exit_on_close(session, FALSE);
    g_object_unref(session);
    qDBusRegisterMetaType<TWireSecret>();
    qDBusRegisterMetaType<TAttributes>();
    qDBusRegisterMetaType<TSecretsByItem>();
  }

  void cleanupTestCase() { FBus.Stop(); }

  void init() {
    FNotKept = 0;
    FService = std::make_unique<TStandInSecrets>();
  }

  void cleanup() {
    if (!FServiceConnection.isEmpty()) {
      const QString owner = QDBusConnection(FServiceConnection).baseService();
      QDBusConnection::disconnectFromBus(FServiceConnection);
      AwaitLibsecretForgetsOwner(owner);
    }
    FServiceConnection.clear();
    FService.reset();
  }

  void keepsFindsReplacesAndForgetsOneLogonPerServer() {
    PutServiceOnBus();
    const auto keyring = NewKeyring(TSecretServiceKeyring::DefaultBound);
    QVERIFY(keyring->Store("alpha", Alice));
    QCOMPARE(FService->Items.size(), 1);
    const TStandInSecrets::TItem item = FService->Items.first();
    QCOMPARE(item.Secret, QByteArray("first secret"));
    QCOMPARE(item.Label, QString("Zelkor Service Monitor: \\\\alpha"));
    QCOMPARE(item.Attributes.value("server"), QString("alpha"));
    QCOMPARE(item.Attributes.value("user"), QString("alice"));
    QCOMPARE(item.Attributes.value("xdg:schema"), QString(TSecretServiceKeyring::SchemaName));
    TKeyringLookup found = keyring->Lookup("alpha");
    QVERIFY(found.Answered);
    QVERIFY(found.Logon == Alice);

    // Another account for the same server takes the place of the first; other servers keep theirs.
    QVERIFY(keyring->Store("beta", Alice));
    QVERIFY(keyring->Store("alpha", Bob));
    QCOMPARE(FService->Items.size(), 2);
    found = keyring->Lookup("alpha");
    QVERIFY(found.Logon == Bob);
    QVERIFY(keyring->Lookup("beta").Logon == Alice);

    keyring->Forget("alpha");
    QCOMPARE(FService->Items.size(), 1);
    found = keyring->Lookup("alpha");
    QVERIFY(found.Answered);
    QVERIFY(!found.Logon);
    QCOMPARE(FNotKept, 0);
  }

  // A keyring that does not answer within the bound: given up by the program, with the event loop
  // running meanwhile, the user told once, and not asked again in the run.
  void unansweredKeyringIsGivenUpAtTheBound_data() {
    QTest::addColumn<TStandInSecrets::TMode>("mode");
    QTest::addColumn<bool>("storing");
    QTest::newRow("locked, a store's unlock prompt never completes") << TStandInSecrets::TMode::Locked << true;
    QTest::newRow("locked, a look-up's unlock prompt never completes") << TStandInSecrets::TMode::Locked << false;
    QTest::newRow("never answers a store") << TStandInSecrets::TMode::Silent << true;
    QTest::newRow("never answers a look-up") << TStandInSecrets::TMode::Silent << false;
  }
  void unansweredKeyringIsGivenUpAtTheBound() {
    QFETCH(TStandInSecrets::TMode, mode);
    QFETCH(bool, storing);
    // Locked items the look-up would have to unlock.
    FService->AddItem({"", {{"xdg:schema", TSecretServiceKeyring::SchemaName}, {"server", "alpha"}}, "kept"});
    FService->Mode = mode;
    PutServiceOnBus();
    constexpr auto bound = 1500ms;
    const auto keyring = NewKeyring(bound);

    // What runs while the call waits: a timer, and a refresh that asks the keyring from inside the
    // wait, which must not start a second wait.
    int ticks = 0;
    std::optional<TKeyringLookup> nested;
    bool heldInWait = false;
    bool heldRan = false;
    QTimer ticker;
    ticker.callOnTimeout([&] {
      if (++ticks != 3) return;
      nested = keyring->Lookup("gamma");
      // The window's handlers are held for the wait, and run after it.
      heldInWait = HandlersHeld();
      HoldHandler(this, [&heldRan] { heldRan = true; });
    });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    if (storing) {
      QVERIFY(!keyring->Store("alpha", Alice));
    } else {
      const TKeyringLookup found = keyring->Lookup("alpha");
      QVERIFY(!found.Answered);
      QVERIFY(!found.Logon);
    }
    const qint64 waited = clock.elapsed();
    ticker.stop();
    QVERIFY2(waited >= bound.count() - 50, qPrintable(QString::number(waited)));
    QVERIFY2(waited < bound.count() + 10000, qPrintable(QString::number(waited)));
    QVERIFY2(ticks >= 10, qPrintable(QString("%1 ticks in %2 ms").arg(ticks).arg(waited)));
    QVERIFY(nested.has_value());
    QVERIFY(!nested->Answered);
    QVERIFY(heldInWait);
    QVERIFY(!heldRan);
    QTRY_VERIFY(heldRan);
    // Only the waiting call searched: the one from inside its wait did not ask.
    QVERIFY(FService->Asked.count("SearchItems") <= 1);
    if (mode == TStandInSecrets::TMode::Locked) {
      // The program's own cancel reaches the prompt: the keyring may take its question down.
      QVERIFY(FService->Asked.contains("Prompt"));
      QTRY_VERIFY(FService->Asked.contains("Dismiss"));
    }

    // Given up for the run: no more waits, no more questions, and the user told only once.
    const qsizetype asked = FService->Asked.size();
    clock.restart();
    QVERIFY(!keyring->Lookup("alpha").Answered);
    QVERIFY(!keyring->Store("alpha", Alice));
    keyring->Forget("alpha");
    QVERIFY2(clock.elapsed() < bound.count(), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(FService->Asked.size(), asked);
    QCOMPARE(FNotKept, 1);
  }

  // A keyring that answers at once with a failure: nothing found, nothing kept, the user told once,
  // long before the bound, and the next call asks again.
  void failingOrMissingKeyringFailsAtOnce_data() {
    QTest::addColumn<bool>("serviceOnBus");
    QTest::newRow("no keyring on the bus") << false;
    QTest::newRow("a keyring that answers with an error") << true;
  }
  void failingOrMissingKeyringFailsAtOnce() {
    QFETCH(bool, serviceOnBus);
    FService->Mode = TStandInSecrets::TMode::Failing;
    if (serviceOnBus) PutServiceOnBus();
    const auto keyring = NewKeyring(TSecretServiceKeyring::DefaultBound);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!keyring->Lookup("alpha").Logon);
    QVERIFY(!keyring->Store("alpha", Alice));
    keyring->Forget("alpha");
    QVERIFY(!keyring->Store("beta", Bob));
    QVERIFY2(clock.elapsed() < TSecretServiceKeyring::DefaultBound.count() / 2,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(FNotKept, 1);
    if (serviceOnBus) QVERIFY(FService->Asked.count("SearchItems") + FService->Asked.count("OpenSession") >= 3);
  }
};

QTEST_MAIN(TSecretServiceKeyringTest)
#include "SecretServiceKeyringTest.moc"
