// SPDX-License-Identifier: GPL-3.0-or-later
// The bridged systemd backend over scripted streams: what it notes of a machine it cannot reach,
// which names reach its opener at all, how it keeps and replaces a machine's connection, and what
// it sends. Against a real manager: tests/service_control/systemd/SystemdTwoBackendsTest.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedByteStream.h"
#include "dbus/DBusMessage.h"
#include "platform/ManagerTrouble.h"
#include "platform/bridge/BridgedSystemd.h"
#include "platform/systemd/ReplyBounds.h"

namespace zelkor {
namespace {

using testing::TScriptedByteStream;

// A scripted stream as a bridge stream, with the words its transport would have said.
class TScriptedBridge : public TBridgeStream {
 public:
  // Adapts a scripted stream to the bridge interface. Reads and writes go straight to the script.
  // TroubleText returns fixed words, so a test can check that the manager reports the transport's
  // words.
  TScriptedBridge(std::shared_ptr<TScriptedByteStream> script, std::string trouble)
      : FScript(std::move(script)), FTrouble(std::move(trouble)) {}
  TStreamResult Read(std::span<std::uint8_t> buffer, std::size_t& received, TDeadline deadline) override {
    return FScript->Read(buffer, received, deadline);
  }
  TStreamResult Write(std::span<const std::uint8_t> bytes, TDeadline deadline) override {
    return FScript->Write(bytes, deadline);
  }
  std::string TroubleText() override { return FTrouble; }

 private:
  // Shared ownership lets one script back two opener calls. It also lets the test read Written()
  // after the manager has dropped the stream.
  std::shared_ptr<TScriptedByteStream> FScript;
  std::string FTrouble;
};

// Builds an encoded method return for the call numbered serial. Its own serial is offset by 1000,
// so the reply to call 3 carries serial 1003 and is distinct from the client serials used in these
// tests.
std::vector<std::uint8_t> ReplyTo(std::uint32_t serial, std::vector<TDBusValue> body) {
  TDBusMessage message;
  message.Type = TDBusMessageType::MethodReturn;
  message.Serial = 1000 + serial;
  message.ReplySerial = serial;
  message.Body = std::move(body);
  return EncodeDBusMessage(message);
}

// Builds an error reply numbered the same way. The text is the single string body, which the
// manager turns into trouble text, as "Access denied" shows below.
std::vector<std::uint8_t> ErrorTo(std::uint32_t serial, std::string name, std::string text) {
  TDBusMessage message;
  message.Type = TDBusMessageType::Error;
  message.Serial = 1000 + serial;
  message.ReplySerial = serial;
  message.ErrorName = std::move(name);
  message.Body = {TDBusValue::String(std::move(text))};
  return EncodeDBusMessage(message);
}

// The handshake's answer, Hello's (serial 1) and the manager's Ping's (serial 2).
std::shared_ptr<TScriptedByteStream> OpenedScript() {
  auto script = std::make_shared<TScriptedByteStream>();
  // The text answer to the authentication handshake. After it the client writes BEGIN and switches
  // to binary messages, which is where SentMessages starts decoding.
  script->Add("OK 0123456789abcdef0123456789abcdef\r\n");
  script->Add(ReplyTo(1, {TDBusValue::String(":1.7")}));
  // Replies queue in order, so anything a test adds after this answers call 3 onwards.
  script->Add(ReplyTo(2, {}));
  return script;
}

// One unit in the listing's "(ssssssouso)" layout; only the name, load state and active state
// vary. Below, "loaded"/"active" reads as running and "loaded"/"inactive" as stopped.
TDBusValue ListedUnit(const std::string& name, const std::string& loadState, const std::string& activeState) {
  return TDBusValue::Struct({TDBusValue::String(name), TDBusValue::String("a unit"), TDBusValue::String(loadState),
                             TDBusValue::String(activeState), TDBusValue::String("running"), TDBusValue::String(""),
                             TDBusValue::ObjectPath("/u"), TDBusValue::Uint32(0), TDBusValue::String(""),
                             TDBusValue::ObjectPath("/")});
}

// The listing reply carries its units as one array, its whole body.
std::vector<TDBusValue> Listing(std::vector<TDBusValue> units) {
  return {TDBusValue::Array("(ssssssouso)", std::move(units))};
}

// The streams the opener hands out, one script each, and what it was asked.
struct TOpenerScript {
  // Consumed front to back, one script per opener call.
  std::deque<std::shared_ptr<TScriptedByteStream>> Scripts;
  std::string Trouble;
  std::string WhyNot;  // with no script left
  // Recorded on every call, failed ones included, so a test can count how many connections were
  // attempted.
  std::vector<std::string> Destinations;

  // The lambda captures this, so the TOpenerScript must outlive the manager holding the opener.
  // Each test declares it before the manager for that reason.
  TBridgeOpener Opener() {
    return [this](const std::string& destination, TDeadline, std::string& whyNot) -> std::unique_ptr<TBridgeStream> {
      Destinations.push_back(destination);
      if (Scripts.empty()) {
        whyNot = WhyNot;
        return nullptr;
      }
      auto stream = std::make_unique<TScriptedBridge>(Scripts.front(), Trouble);
      Scripts.pop_front();
      return stream;
    };
  }
};

// The messages a client wrote after its handshake.
std::vector<TDBusMessage> SentMessages(const TScriptedByteStream& script) {
  const std::vector<std::uint8_t>& written = script.Written();
  const std::string text(written.begin(), written.end());
  // Skips the text handshake by finding its last line, then decodes binary frames back to back.
  std::size_t at = text.find("BEGIN\r\n");
  std::vector<TDBusMessage> messages;
  if (at == std::string::npos) return messages;
  // 7 is the length of "BEGIN\r\n".
  at += 7;
  while (at + DBusFixedHeaderBytes <= written.size()) {
    const std::span<const std::uint8_t> rest(written.data() + at, written.size() - at);
    const TDBusFrameSize size = DBusMessageSize(rest.first(DBusFixedHeaderBytes));
    // Stops at the first frame whose header is bad or whose body was not fully written, keeping
    // the messages before it.
    if (size.Fault != TDBusReadFault::None || size.Bytes > rest.size()) break;
    TDBusMessage message;
    if (DecodeDBusMessage(rest.first(size.Bytes), message) != TDBusReadFault::None) break;
    messages.push_back(std::move(message));
    at += size.Bytes;
  }
  return messages;
}

const std::string Host = "ssh://admin@linux.example:2222";

// Covers four cases: the opener returns no stream; the stream ends at once; the stream never
// answers; and Ping gets an error. Each gives Unreached, with the opener's WhyNot when there is no
// stream and the stream's TroubleText otherwise. BeginReadings then reports the same trouble.
TEST(BridgedSystemdTest, AMachineThatCannotBeReachedNotesWhyInTheTransportsWords) {
  struct TCase {
    const char* Name;
    std::shared_ptr<TScriptedByteStream> Script;  // nothing: the opener fails
    TManagerTrouble Expected;
  };
  auto silent = std::make_shared<TScriptedByteStream>();
  // An empty script that falls silent, unlike the "ssh gave up" script that simply ends.
  silent->SetAfter(TScriptedByteStream::TAfter::FallsSilent);
  auto noManager = std::make_shared<TScriptedByteStream>();
  noManager->Add("OK 0123456789abcdef0123456789abcdef\r\n");
  noManager->Add(ReplyTo(1, {TDBusValue::String(":1.7")}));
  // The bridge connects and Hello is answered, but Ping finds no manager. This still counts as
  // unreached.
  noManager->Add(ErrorTo(2, "org.freedesktop.DBus.Error.ServiceUnknown", "no systemd"));
  const TCase cases[] = {
      {"no ssh client", nullptr, {TTroubleKind::Unreached, "the OpenSSH Client is not installed"}},
      {"ssh gave up", std::make_shared<TScriptedByteStream>(), {TTroubleKind::Unreached, "Host key verification failed."}},
      {"a silent peer", silent, {TTroubleKind::Unreached, "Host key verification failed."}},
      {"no manager behind the bridge", noManager, {TTroubleKind::Unreached, "Host key verification failed."}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TOpenerScript opener;
    opener.Trouble = "Host key verification failed.";
    opener.WhyNot = "the OpenSSH Client is not installed";
    // Given twice because OpenManager and BeginReadings each open their own connection attempt.
    if (test.Script) opener.Scripts = {test.Script, test.Script};
    const std::unique_ptr<TServiceManager> manager = CreateBridgedSystemdServiceManager(opener.Opener());
    // Drains any trouble left from earlier, so the check after OpenManager sees only that call's
    // trouble.
    TakeManagerTrouble();
    EXPECT_EQ(manager->OpenManager(Host, sc::ManagerConnect), NoScHandle);
    EXPECT_EQ(TakeManagerTrouble(), test.Expected);
    const TReadingAnswer answer = manager->BeginReadings(Host, {{"a.service"}, {"a.service"}})->Finish();
    EXPECT_FALSE(answer.Reached);
    EXPECT_EQ(answer.Trouble, test.Expected);
    // Two destinations show that a failed connection is not remembered: the readings try the
    // opener again.
    EXPECT_EQ(opener.Destinations, (std::vector<std::string>{Host, Host}));
  }
}

TEST(BridgedSystemdTest, OnlyAnSshHostsDestinationReachesTheOpener) {
  TOpenerScript opener;
  const std::unique_ptr<TServiceManager> manager = CreateBridgedSystemdServiceManager(opener.Opener());
  // None of these names reaches the opener: an empty name, a backslash-prefixed name, a name
  // starting with '-', a name with a space, and an ssh URL with port 0.
  for (const std::string name : {"", "\\\\server", "-oProxyCommand=x", "bad name", "ssh://host:0"}) {
    EXPECT_EQ(manager->OpenManager(name, sc::ManagerConnect), NoScHandle) << name;
  }
  EXPECT_TRUE(opener.Destinations.empty());
  manager->OpenManager("admin@linux.example", sc::ManagerConnect);
  // A plain user@host name is passed to the opener unchanged.
  EXPECT_EQ(opener.Destinations, (std::vector<std::string>{"admin@linux.example"}));
}

TEST(BridgedSystemdTest, OneConnectionServesAMachineUntilItIsLostOrItsReplyGoesBeyondABound) {
  auto first = OpenedScript();
  // The first script ends after this listing reply, so the next call on its connection finds the
  // stream closed.
  first->Add(ReplyTo(3, Listing({ListedUnit("a.service", "loaded", "active")})));  // then it ends
  auto second = OpenedScript();
  // A unit name one byte over MaximumReplyTextBytes pushes the reply beyond its bound.
  second->Add(ReplyTo(3, Listing({ListedUnit(std::string(MaximumReplyTextBytes + 1, 'a'), "loaded", "active")})));
  second->SetAfter(TScriptedByteStream::TAfter::FallsSilent);
  auto third = OpenedScript();
  third->Add(ReplyTo(3, Listing({ListedUnit("a.service", "loaded", "inactive")})));
  TOpenerScript opener;
  opener.Scripts = {first, second, third};
  const std::unique_ptr<TServiceManager> manager = CreateBridgedSystemdServiceManager(opener.Opener());

  const ScHandle machine = manager->OpenManager(Host, sc::ManagerConnect);
  ASSERT_NE(machine, NoScHandle);
  const ScHandle service = manager->OpenServiceHandle(machine, "a.service", sc::ServiceQueryStatus);
  ASSERT_NE(service, NoScHandle);
  // The reply to call 3 lists the unit as loaded and active, which reads as StateRunning.
  EXPECT_EQ(manager->QueryCurrentState(service), sc::StateRunning);
  // Reuses the first connection, so no second opener call is made. The open of a service that
  // follows then hits the ended stream and marks the connection lost.
  const ScHandle again = manager->OpenManager(Host, sc::ManagerConnect);
  EXPECT_NE(again, NoScHandle);
  EXPECT_EQ(opener.Destinations.size(), 1u) << "the live connection is used again";
  EXPECT_EQ(manager->OpenServiceHandle(again, "a.service", sc::ServiceQueryStatus), NoScHandle) << "the stream ended";
  // The old service handle belonged to the lost connection, so it now fails too.
  EXPECT_EQ(manager->QueryCurrentState(service), std::nullopt) << "a handle on a lost connection fails";

  // Opens the second script. Its overlong listing fails the service open and makes the manager
  // drop that connection.
  const ScHandle reopened = manager->OpenManager(Host, sc::ManagerConnect);
  ASSERT_NE(reopened, NoScHandle);
  EXPECT_EQ(opener.Destinations.size(), 2u) << "a lost connection is opened afresh";
  EXPECT_EQ(manager->OpenServiceHandle(reopened, "a.service", sc::ServiceQueryStatus), NoScHandle)
      << "a name beyond its bound";
  // A third connection is opened because the second was given up over its bound. Its listing says
  // inactive, which reads as StateStopped.
  const ScHandle third_ = manager->OpenManager(Host, sc::ManagerConnect);
  ASSERT_NE(third_, NoScHandle);
  EXPECT_EQ(opener.Destinations.size(), 3u) << "a connection whose reply went beyond a bound is given up";
  const ScHandle stopped = manager->OpenServiceHandle(third_, "a.service", sc::ServiceQueryStatus);
  EXPECT_EQ(manager->QueryCurrentState(stopped), sc::StateStopped);
  // Handles on dropped connections are closed as well, so that none stays open.
  for (const ScHandle handle : {machine, service, again, reopened, third_, stopped}) manager->Close(handle);
}

// The start is refused with NotAuthorized, which becomes AccessDenied carrying the reply's text. A
// control code other than stop is refused without sending anything. The stop gets a job path and
// succeeds.
TEST(BridgedSystemdTest, AStartMayAskTheUserAndARefusalTellsWhy) {
  auto script = OpenedScript();
  script->Add(ReplyTo(3, Listing({ListedUnit("a.service", "loaded", "inactive")})));
  script->Add(ErrorTo(4, "org.freedesktop.PolicyKit1.Error.NotAuthorized", "Access denied"));
  script->Add(ReplyTo(5, {TDBusValue::ObjectPath("/org/freedesktop/systemd1/job/7")}));
  TOpenerScript opener;
  opener.Scripts = {script};
  const std::unique_ptr<TServiceManager> manager = CreateBridgedSystemdServiceManager(opener.Opener());
  const ScHandle machine = manager->OpenManager(Host, sc::ManagerConnect);
  const ScHandle service = manager->OpenServiceHandle(machine, "a.service", sc::ServiceStart);
  ASSERT_NE(service, NoScHandle);
  TakeManagerTrouble();
  EXPECT_FALSE(manager->RequestStart(service));
  EXPECT_EQ(TakeManagerTrouble(), (TManagerTrouble{TTroubleKind::AccessDenied, "Access denied"}));
  // The count of five messages below confirms that this refused control sent nothing.
  EXPECT_FALSE(manager->RequestControl(service, 2)) << "only a stop is a control systemd knows";
  EXPECT_TRUE(manager->RequestControl(service, sc::ControlStop));

  const std::vector<TDBusMessage> sent = SentMessages(*script);
  // Hello, Ping, the one listing made when the service was opened, StartUnit, and StopUnit. The
  // handle's state therefore comes from that open-time listing.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[2].Member, "ListUnitsByNames");
  EXPECT_EQ(sent[3].Member, "StartUnit");
  // The unit name, followed by "replace" as the job mode.
  EXPECT_EQ(sent[3].Body, (std::vector<TDBusValue>{TDBusValue::String("a.service"), TDBusValue::String("replace")}));
  EXPECT_NE(sent[3].Flags & DBusFlagAllowInteractiveAuthorization, 0);
  EXPECT_EQ(sent[4].Member, "StopUnit");
  EXPECT_NE(sent[4].Flags & DBusFlagAllowInteractiveAuthorization, 0);
  EXPECT_EQ(sent[2].Flags & DBusFlagAllowInteractiveAuthorization, 0) << "only a start or stop may wait for the user";
  manager->Close(service);
  manager->Close(machine);
}

// A refresh's batch sends its calls before any answer is awaited: one listing and one ExecStart
// per listed path.
TEST(BridgedSystemdTest, ARefreshBatchSendsEveryCallAtOnce) {
  // After the Hello and Ping replies the peer says nothing more, so no answer to the batch ever
  // arrives.
  auto script = OpenedScript();
  script->SetAfter(TScriptedByteStream::TAfter::FallsSilent);
  TOpenerScript opener;
  opener.Scripts = {script};
  const std::unique_ptr<TServiceManager> manager = CreateBridgedSystemdServiceManager(opener.Opener());
  const std::unique_ptr<TPendingReadings> pending =
      manager->BeginReadings(Host, {{"a.service", "b.service", "c.target"}, {"a.service", "b.service"}});
  const std::vector<TDBusMessage> sent = SentMessages(*script);
  ASSERT_EQ(sent.size(), 5u) << "Hello, Ping, the listing and two paths, before Finish";
  EXPECT_EQ(sent[2].Body, (std::vector<TDBusValue>{TDBusValue::StringArray({"a.service", "b.service"})}));
  // The unit's object path escapes '.' as _2e.
  EXPECT_EQ(sent[3].Path, "/org/freedesktop/systemd1/unit/a_2eservice");
  EXPECT_EQ(sent[3].Body, (std::vector<TDBusValue>{TDBusValue::String("org.freedesktop.systemd1.Service"),
                                                   TDBusValue::String("ExecStart")}));
  const TReadingAnswer answer = pending->Finish();
  EXPECT_TRUE(answer.Reached) << "the machine answered its Ping";
  // One empty state per name of the first list. The machine still counts as reached because its
  // Ping was answered.
  EXPECT_EQ(answer.States, std::vector<std::optional<std::uint32_t>>(3)) << "nothing came in time";
}

// A refresh given up before its answers came leaves nothing on the connection: its answers, when
// they come, are passed over rather than held (two of them would be more than may be held at once).
TEST(BridgedSystemdTest, ABatchGivenUpUnfinishedLeavesItsAnswersUnheld) {
  // MaximumListedUnits strings of 600 bytes each make every one of these replies as large as may
  // be held at once.
  const std::vector<std::string> texts(MaximumListedUnits, std::string(600, 'x'));
  auto script = OpenedScript();
  script->Add(ReplyTo(3, {TDBusValue::StringArray(texts)}));
  script->Add(ReplyTo(4, {TDBusValue::StringArray(texts)}));
  // Replies 3 and 4 answer the abandoned batch; reply 5 answers the listing sent by the later
  // service open.
  script->Add(ReplyTo(5, Listing({ListedUnit("a.service", "loaded", "active")})));
  TOpenerScript opener;
  opener.Scripts = {script};
  const std::unique_ptr<TServiceManager> manager = CreateBridgedSystemdServiceManager(opener.Opener());
  // The returned pending batch is destroyed at the end of this statement, which gives the batch
  // up.
  manager->BeginReadings(Host, {{"a.service"}, {"a.service"}});  // calls 3 and 4, never finished
  const ScHandle machine = manager->OpenManager(Host, sc::ManagerConnect);
  ASSERT_NE(machine, NoScHandle);
  const ScHandle service = manager->OpenServiceHandle(machine, "a.service", sc::ServiceQueryStatus);
  ASSERT_NE(service, NoScHandle);
  EXPECT_EQ(manager->QueryCurrentState(service), sc::StateRunning);
  // The skipped replies did not cost the connection: the service reads on the same stream, with no
  // second opener call.
  EXPECT_EQ(opener.Destinations.size(), 1u);
  manager->Close(service);
  manager->Close(machine);
}

}  // namespace
}  // namespace zelkor
