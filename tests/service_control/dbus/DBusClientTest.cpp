// SPDX-License-Identifier: GPL-3.0-or-later
// The D-Bus client against the bytes a real systemd manager sent: the handshake, Hello, calls in
// flight together whose replies come in another order, error replies, and replies in big-endian
// byte order, which a manager on such a machine sends.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "CapturedReplies.h"
#include "ScriptedByteStream.h"
#include "dbus/DBusClient.h"
#include "dbus/DBusMessage.h"

namespace zelkor {
namespace {

using testing::CapturedReply;
using testing::TScriptedByteStream;

// Drives TDBusClient over a TScriptedByteStream, which plays back queued peer bytes and records
// what the client writes. Each test queues handshake lines and encoded or captured replies, opens
// the client, and makes calls. It then checks both the decoded replies and the messages the client
// sent, which WrittenMessages decodes again from the bytes after BEGIN. Send returns a serial, and
// Await collects that serial's reply under an expected signature, so several calls can be in
// flight at once. Soon gives each blocking step a five-second deadline, so a client waiting on
// bytes that never come fails instead of hanging.
TDeadline Soon() { return std::chrono::steady_clock::now() + std::chrono::seconds(5); }

// Argument order is destination, path, interface, member, body; a call with no arguments goes out
// with an empty body signature, as sent[5] checks.
TDBusCall ManagerCall(std::string member, std::vector<TDBusValue> arguments = {}) {
  return {"org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
          std::move(member), std::move(arguments)};
}

// Addresses the sleeper unit's object and calls Properties.Get with the interface and property
// names, so the message carries a body of signature "ss".
TDBusCall PropertyGet(std::string interface, std::string property) {
  return {"org.freedesktop.systemd1", "/org/freedesktop/systemd1/unit/zsm_2dsleeper_2eservice",
          "org.freedesktop.DBus.Properties", "Get",
          {TDBusValue::String(std::move(interface)), TDBusValue::String(std::move(property))}};
}

// The handshake starts with a NUL byte, so the bytes are copied into a std::string that keeps it,
// and the comparisons can include it.
std::string WrittenText(const TScriptedByteStream& stream) {
  return {stream.Written().begin(), stream.Written().end()};
}

// The messages the client wrote after the handshake.
std::vector<TDBusMessage> WrittenMessages(const TScriptedByteStream& stream) {
  const std::vector<std::uint8_t>& bytes = stream.Written();
  const std::string text(bytes.begin(), bytes.end());
  // Messages start right after the 7-byte "BEGIN\r\n" that ends the handshake; without it the
  // client sent no messages and the result is empty.
  std::size_t position = text.find("BEGIN\r\n");
  if (position == std::string::npos) return {};
  position += 7;
  std::vector<TDBusMessage> messages;
  while (position < bytes.size()) {
    // DBusMessageSize reads one frame's length from its header so that each message can be cut out
    // and decoded on its own; a fault stops the loop, because without a size the next frame's
    // start is unknown.
    const TDBusFrameSize size = DBusMessageSize(std::span(bytes).subspan(position));
    EXPECT_EQ(size.Fault, TDBusReadFault::None);
    if (size.Fault != TDBusReadFault::None) break;
    messages.emplace_back();
    EXPECT_EQ(DecodeDBusMessage(std::span(bytes).subspan(position, size.Bytes), messages.back()), TDBusReadFault::None);
    position += size.Bytes;
  }
  return messages;
}

// The parameter is how many bytes the stream hands over per read, so the same exchange is checked
// whether a message arrives whole or split across reads.
class DBusClientRealRepliesTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DBusClientRealRepliesTest, PipelinedCallsGetTheirOwnRepliesInAnyOrder) {
  TScriptedByteStream stream;
  stream.SetChunkBytes(GetParam());
  // The stream answers in this order: auth OK, the Hello reply, then five replies in an order
  // other than the calls' order.
  stream.Add("OK 0123456789abcdef0123456789abcdef\r\n");
  stream.Add(CapturedReply("hello"));
  // The manager answers in another order than it was asked.
  for (const char* name : {"list-units", "get-exec-start", "get-unit-missing", "get-active-state", "list-units-by-names"}) {
    stream.Add(CapturedReply(name));
  }

  TDBusClient client(stream);
  ASSERT_TRUE(client.Open({}, Soon())) << client.Reason();
  // The unique name comes from the captured Hello reply, so Open must have read it.
  EXPECT_EQ(client.UniqueName(), ":1.2");

  const auto byNames = client.Send(ManagerCall("ListUnitsByNames", {TDBusValue::StringArray({"zsm-sleeper.service", "zsm-absent.service"})}), Soon());
  const auto missing = client.Send(ManagerCall("GetUnit", {TDBusValue::String("zsm-absent.service")}), Soon());
  const auto activeState = client.Send(PropertyGet("org.freedesktop.systemd1.Unit", "ActiveState"), Soon());
  const auto execStart = client.Send(PropertyGet("org.freedesktop.systemd1.Service", "ExecStart"), Soon());
  const auto listing = client.Send(ManagerCall("ListUnits"), Soon());
  // All five calls are sent before any Await. Replies can only be matched by reply serial, and the
  // first to arrive (ListUnits, to the fifth call) must be held for later.
  ASSERT_TRUE(byNames && missing && activeState && execStart && listing);

  // The ListUnitsByNames reply is last in the stream, so this Await reads and holds the four other
  // replies first.
  const TDBusReply units = client.Await(*byNames, "a(ssssssouso)", Soon());
  ASSERT_EQ(units.Outcome, TDBusOutcome::Ok) << client.Reason();
  ASSERT_EQ(units.Values.size(), 1u);
  const std::vector<TDBusValue>& entries = units.Values[0].Items;
  ASSERT_EQ(entries.size(), 2u);
  // An entry has ten fields; index 6 is the unit's object path with signature "o", and the absent
  // unit's entry reports "not-found" at index 2.
  ASSERT_EQ(entries[0].Items.size(), 10u);
  EXPECT_EQ(entries[0].Items[0].Text, "zsm-sleeper.service");
  EXPECT_EQ(entries[0].Items[1].Text, "Zelkor test sleeper");
  EXPECT_EQ(entries[0].Items[3].Text, "active");
  EXPECT_EQ(entries[0].Items[4].Text, "running");
  EXPECT_EQ(entries[0].Items[6].Signature, "o");
  EXPECT_EQ(entries[0].Items[6].Text, "/org/freedesktop/systemd1/unit/zsm_2dsleeper_2eservice");
  EXPECT_EQ(entries[1].Items[2].Text, "not-found");

  const TDBusReply state = client.Await(*activeState, "v", Soon());
  ASSERT_EQ(state.Outcome, TDBusOutcome::Ok);
  ASSERT_EQ(state.Values[0].Items.size(), 1u);
  // A "v" reply is one variant value whose single item is the value it holds.
  EXPECT_EQ(state.Values[0].Items[0], TDBusValue::String("active"));

  const TDBusReply refused = client.Await(*missing, "o", Soon());
  // An error reply becomes Refused and keeps the error name and message; it does not lose the
  // connection, as the Lost check further down confirms.
  EXPECT_EQ(refused.Outcome, TDBusOutcome::Refused);
  EXPECT_EQ(refused.ErrorName, "org.freedesktop.systemd1.NoSuchUnit");
  EXPECT_EQ(refused.ErrorMessage, "Unit zsm-absent.service not loaded.");

  const TDBusReply exec = client.Await(*execStart, "v", Soon());
  ASSERT_EQ(exec.Outcome, TDBusOutcome::Ok);
  const TDBusValue& commands = exec.Values[0].Items[0];
  EXPECT_EQ(commands.Signature, "a(sasbttttuii)");
  ASSERT_EQ(commands.Items.size(), 1u);
  EXPECT_EQ(commands.Items[0].Items[0].Text, "/bin/sleep");
  EXPECT_EQ(commands.Items[0].Items[1], TDBusValue::StringArray({"/bin/sleep", "infinity"}));

  const TDBusReply all = client.Await(*listing, "a(ssssssouso)", Soon());
  ASSERT_EQ(all.Outcome, TDBusOutcome::Ok);
  EXPECT_TRUE(std::any_of(all.Values[0].Items.begin(), all.Values[0].Items.end(),
                          [](const TDBusValue& unit) { return unit.Items[0].Text == "zsm-sleeper.service"; }));
  EXPECT_FALSE(client.Lost());
  // Every queued byte was consumed: no reply was left unread or read twice.
  EXPECT_EQ(stream.Unread(), 0u);

  // What the client sent: the handshake, then calls with rising serials and what they carry.
  EXPECT_EQ(WrittenText(stream).substr(0, 30), std::string("\0AUTH ANONYMOUS 7a656c6b6f72\r\n", 30));
  const std::vector<TDBusMessage> sent = WrittenMessages(stream);
  // Hello took serial 1 and the five calls took 2 to 6 in Send order, so sent[3] is the
  // ActiveState Get and sent[5] is ListUnits.
  ASSERT_EQ(sent.size(), 6u);
  for (std::size_t index = 0; index < sent.size(); ++index) EXPECT_EQ(sent[index].Serial, index + 1);
  EXPECT_EQ(sent[0].Member, "Hello");
  EXPECT_EQ(sent[0].Destination, "org.freedesktop.DBus");
  EXPECT_EQ(sent[1].BodySignature, "as");
  EXPECT_EQ(sent[1].Body[0], TDBusValue::StringArray({"zsm-sleeper.service", "zsm-absent.service"}));
  EXPECT_EQ(sent[3].Path, "/org/freedesktop/systemd1/unit/zsm_2dsleeper_2eservice");
  EXPECT_EQ(sent[3].BodySignature, "ss");
  EXPECT_EQ(sent[5].BodySignature, "");
}

// A whole reply at once, a byte at a time (as a slow pipe gives it), and in odd pieces.
INSTANTIATE_TEST_SUITE_P(Chunks, DBusClientRealRepliesTest, ::testing::Values(65536u, 1u, 7u),
                         [](const auto& info) { return "Chunk" + std::to_string(info.param); });

TEST(DBusClientTest, ReadsRepliesInBigEndianByteOrder) {
  // A method return to serial 1 of signature "si": "hi" and -2, written by hand in big-endian order.
  const std::vector<std::uint8_t> reply = {
      'B', 2, 0, 1, 0, 0, 0, 12, 0, 0, 0, 9, 0, 0, 0, 16,  // body 12 bytes, serial 9, fields 16 bytes
      5, 1, 'u', 0, 0, 0, 0, 1,                            // reply serial 1
      8, 1, 'g', 0, 2, 's', 'i', 0,                        // signature "si"
      0, 0, 0, 2, 'h', 'i', 0, 0, 0xFF, 0xFF, 0xFF, 0xFE,  // "hi", padding, -2
  };
  TDBusMessage message;
  // 'B' marks big-endian, so each multi-byte integer must be read high byte first: 0,0,0,12 is a
  // 12-byte body and FF FF FF FE is -2.
  ASSERT_EQ(DecodeDBusMessage(reply, message), TDBusReadFault::None);
  EXPECT_EQ(message.Serial, 9u);
  EXPECT_EQ(message.ReplySerial, 1u);
  ASSERT_EQ(message.Body.size(), 2u);
  EXPECT_EQ(message.Body[0], TDBusValue::String("hi"));
  EXPECT_EQ(message.Body[1], TDBusValue::Int32(-2));

  // An array of structs, "a(su)" holding ("ab", 7): the array's padding to its first struct, and the
  // struct's own, counted from the message's start.
  const std::vector<std::uint8_t> listing = {
      'B', 2, 0, 1, 0, 0, 0, 20, 0, 0, 0, 10, 0, 0, 0, 19,  // body 20 bytes, serial 10, fields 19 bytes
      5, 1, 'u', 0, 0, 0, 0, 2,                            // reply serial 2
      8, 1, 'g', 0, 5, 'a', '(', 's', 'u', ')', 0, 0, 0, 0, 0, 0,  // signature "a(su)", header padding
      0, 0, 0, 12, 0, 0, 0, 0,                             // 12 bytes of entries, padding to 8
      0, 0, 0, 2, 'a', 'b', 0, 0, 0, 0, 0, 7,              // "ab", padding, 7
  };
  // Padding is counted from the message start. 16 header bytes plus 19 field bytes end at 35,
  // padded to 40, where the array length sits. The struct starts at 48 (8-aligned). "ab" runs 48
  // to 54 with a pad byte, and the uint32 takes 56 to 59. The length of 12 covers only 48 to 59,
  // not the padding before the first struct.
  ASSERT_EQ(DecodeDBusMessage(listing, message), TDBusReadFault::None);
  ASSERT_EQ(message.Body.size(), 1u);
  EXPECT_EQ(message.Body[0], TDBusValue::Array("(su)", {TDBusValue::Struct({TDBusValue::String("ab"), TDBusValue::Uint32(7)})}));
}

// Every type the values use is written and read back; the byte 'y' and the uint16 'q' are built
// with TDBusValue::Of from their type codes.
TEST(DBusClientTest, ValuesReadBackAsTheyWereWritten) {
  const std::vector<TDBusValue> values = {
      TDBusValue::Struct({TDBusValue::String("a.service"), TDBusValue::ObjectPath("/a/b_c"), TDBusValue::Uint32(7)}),
      TDBusValue::Variant(TDBusValue::Array("(sasb)", {TDBusValue::Struct({TDBusValue::String("/bin/x"),
                                                                         TDBusValue::StringArray({"x", ""}),
                                                                         TDBusValue::Boolean(true)})})),
      TDBusValue::Of('y', 200), TDBusValue::Uint64(1ull << 40), TDBusValue::Int32(-5), TDBusValue::SignatureValue("a{sv}"),
      TDBusValue::Array("{sv}", {TDBusValue{"{sv}", 0, "", {TDBusValue::String("k"), TDBusValue::Variant(TDBusValue::Of('q', 3))}}}),
      TDBusValue::StringArray({}),
  };
  TDBusMessage message;
  message.Type = TDBusMessageType::MethodReturn;
  message.Serial = 4;
  message.ReplySerial = 3;
  message.Body = values;
  const std::vector<std::uint8_t> bytes = EncodeDBusMessage(message);
  // The size read back from the encoded header must cover exactly the bytes written, or framing
  // and encoding would disagree.
  EXPECT_EQ(DBusMessageSize(bytes).Bytes, bytes.size());
  TDBusMessage read;
  ASSERT_EQ(DecodeDBusMessage(bytes, read), TDBusReadFault::None);
  // The body signature is each value's signature in order: "(sou)", "v", "y", "t", "i", "g",
  // "a{sv}", "as".
  EXPECT_EQ(read.BodySignature, "(sou)vytiga{sv}as");
  EXPECT_EQ(read.Body, values);
}

// UserId set makes the client try EXTERNAL first; nullopt makes it start with ANONYMOUS, as the
// expected Sent texts show.
struct THandshakeCase {
  const char* Name;
  std::optional<std::uint32_t> UserId;
  std::vector<std::string> PeerLines;
  bool Opens;
  std::string Sent;  // the handshake the client sent, up to BEGIN
};

TEST(DBusClientTest, HandshakeTriesExternalThenAnonymousAndRefusesWhatIsNotDBus) {
  const std::string nul(1, '\0');
  const THandshakeCase cases[] = {
      {"external accepted", 1000u, {"OK 0123\r\n"}, true, nul + "AUTH EXTERNAL 31303030\r\nBEGIN\r\n"},
      {"external rejected, anonymous accepted", 0u, {"REJECTED EXTERNAL ANONYMOUS\r\n", "OK 0123\r\n"}, true,
       nul + "AUTH EXTERNAL 30\r\nAUTH ANONYMOUS 7a656c6b6f72\r\nBEGIN\r\n"},
      {"data asked for", std::nullopt, {"DATA\r\n", "OK 0123\r\n"}, true,
       nul + "AUTH ANONYMOUS 7a656c6b6f72\r\nDATA\r\nBEGIN\r\n"},
      {"every way rejected", std::nullopt, {"REJECTED EXTERNAL\r\n"}, false, nul + "AUTH ANONYMOUS 7a656c6b6f72\r\n"},
      {"an error", std::nullopt, {"ERROR\r\n"}, false, nul + "AUTH ANONYMOUS 7a656c6b6f72\r\n"},
      {"not D-Bus at all", std::nullopt, {"SSH-2.0-OpenSSH\r\n"}, false, nul + "AUTH ANONYMOUS 7a656c6b6f72\r\n"},
      {"a line without end", std::nullopt, {std::string(600, 'O')}, false, nul + "AUTH ANONYMOUS 7a656c6b6f72\r\n"},
      {"the peer closes", std::nullopt, {}, false, nul + "AUTH ANONYMOUS 7a656c6b6f72\r\n"},
  };
  for (const THandshakeCase& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    TScriptedByteStream stream;
    for (const std::string& line : testCase.PeerLines) stream.Add(line);
    // The Hello reply is queued only for cases that should open, because Open also sends Hello and
    // waits for its answer.
    if (testCase.Opens) stream.Add(CapturedReply("hello"));
    TDBusClient client(stream);
    EXPECT_EQ(client.Open({testCase.UserId}, Soon()), testCase.Opens) << client.Reason();
    EXPECT_EQ(client.Lost(), !testCase.Opens);
    EXPECT_EQ(WrittenText(stream).substr(0, testCase.Sent.size()), testCase.Sent);
    // A failed handshake must stop after its last AUTH line: no BEGIN and no messages follow.
    if (!testCase.Opens) {
      EXPECT_EQ(WrittenText(stream), testCase.Sent);
    }
  }
}

// A signal arrives before the Hello reply, and a return to serial 77, which was never sent,
// arrives before the ListUnitsByNames reply.
TEST(DBusClientTest, PassesOverSignalsAndRepliesToNoCallInFlight) {
  TDBusMessage signal;
  signal.Type = TDBusMessageType::Signal;
  signal.Serial = 40;
  signal.Path = "/org/freedesktop/systemd1";
  signal.Interface = "org.freedesktop.systemd1.Manager";
  signal.Member = "UnitNew";
  signal.Body = {TDBusValue::String("x.service"), TDBusValue::ObjectPath("/x")};
  TDBusMessage stranger;
  stranger.Type = TDBusMessageType::MethodReturn;
  stranger.Serial = 41;
  stranger.ReplySerial = 77;
  stranger.Body = {TDBusValue::Uint32(1)};

  TScriptedByteStream stream;
  stream.Add("OK 0123\r\n");
  stream.Add(EncodeDBusMessage(signal));
  stream.Add(CapturedReply("hello"));
  stream.Add(EncodeDBusMessage(stranger));
  stream.Add(CapturedReply("list-units-by-names"));
  TDBusClient client(stream);
  ASSERT_TRUE(client.Open({}, Soon())) << client.Reason();
  // Call sends and then awaits in one step; it succeeds only if the client passed over both
  // unrelated messages.
  const TDBusReply reply = client.Call(ManagerCall("ListUnitsByNames", {TDBusValue::StringArray({})}), "a(ssssssouso)", Soon());
  EXPECT_EQ(reply.Outcome, TDBusOutcome::Ok) << client.Reason();
  // A serial that was never sent, or whose reply was taken, has nothing to wait for.
  EXPECT_EQ(client.Await(2, "a(ssssssouso)", Soon()).Outcome, TDBusOutcome::ConnectionLost);
  EXPECT_EQ(client.Await(99, "s", Soon()).Outcome, TDBusOutcome::ConnectionLost);
  // Passing over unrelated messages, or awaiting an unknown serial, leaves the connection usable,
  // unlike a malformed reply.
  EXPECT_FALSE(client.Lost());
}

}  // namespace
}  // namespace zelkor
