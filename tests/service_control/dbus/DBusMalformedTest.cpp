// SPDX-License-Identifier: GPL-3.0-or-later
// What the D-Bus client does with replies that break D-Bus's rules or the program's bounds: the
// connection is lost, nothing beyond the bounds is allocated, and every later call fails at once.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "CapturedReplies.h"
#include "ScriptedByteStream.h"
#include "dbus/DBusClient.h"
#include "dbus/DBusMarshal.h"
#include "dbus/DBusMessage.h"
#include "platform/systemd/ReplyBounds.h"

namespace zelkor {
namespace {

using testing::CapturedReply;
using testing::TScriptedByteStream;

using TBytes = std::vector<std::uint8_t>;

// Feeds TDBusClient replies that break D-Bus encoding rules or the program's bounds, and checks
// that each loses the connection. Each case in the table plays the same script: auth OK, the
// captured Hello reply, then the case's bytes as the answer to one ListUnitsByNames call at serial
// 2, awaited under the case's signature. ReplyWithBody grafts any body onto an encoded header,
// Values and Written marshal values with TDBusWriter, Changed alters one byte of the real reply,
// and NestedVariants stacks variants. Later tests bound the replies held for later Awaits and
// check which signatures IsValidSignature accepts.
TDeadline Soon() { return std::chrono::steady_clock::now() + std::chrono::seconds(5); }

// A method return to call 2 whose body is exactly body, under the signature given.
TBytes ReplyWithBody(const std::string& signature, const TBytes& body) {
  TDBusMessage message;
  message.Type = TDBusMessageType::MethodReturn;
  message.Serial = 100;
  // Hello uses serial 1, so the test's one call is serial 2.
  message.ReplySerial = 2;
  message.BodySignature = signature;
  // The message is encoded with no body; the signature field stays as given even if the body does
  // not fit it, which is how the mismatched cases are built.
  TBytes bytes = EncodeDBusMessage(message);
  const auto length = static_cast<std::uint32_t>(body.size());
  // The body length sits at bytes 4 to 7 and is written low byte first, the little-endian order
  // the raw bodies below also use (3,0,0,0 is length 3).
  for (int index = 0; index < 4; ++index) bytes[4 + index] = static_cast<std::uint8_t>(length >> (8 * index));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

TBytes Written(const std::function<void(TDBusWriter&)>& write) {
  TDBusWriter writer;
  write(writer);
  return writer.Bytes();
}

TBytes Values(const std::vector<TDBusValue>& values) {
  return Written([&](TDBusWriter& writer) {
    for (const TDBusValue& value : values) writer.Put(value);
  });
}

TBytes Changed(TBytes bytes, std::size_t at, std::uint8_t value) {
  // at() throws if the offset is past the reply, so a case can never write outside the captured
  // bytes.
  bytes.at(at) = value;
  return bytes;
}

TBytes RealReply() { return CapturedReply("list-units-by-names"); }

// Each level is a variant's signature "v" (length 1, 'v', NUL), and the innermost holds byte 7;
// NestedVariants(2) is 1 v 0 1 v 0 1 y 0 7. Depth 63 reads and depth 64 is refused.
TBytes NestedVariants(int depth) {
  TBytes body;
  for (int level = 0; level < depth; ++level) body.insert(body.end(), {1, 'v', 0});
  body.insert(body.end(), {1, 'y', 0, 7});
  return body;
}

struct TMalformedCase {
  const char* Name;
  TBytes Reply;           // after the reply to Hello
  const char* Signature;  // the call's reply is awaited as this
  bool Read;              // within every rule and bound: the reply is read
  // A piece of text that client.Reason() must contain after the refusal.
  const char* Reason = "";
  // What the stream does once its script is spent: end the connection, or fall silent so that only
  // the deadline ends the wait.
  TScriptedByteStream::TAfter After = TScriptedByteStream::TAfter::Ends;
};

TEST(DBusMalformedTest, AReplyAgainstTheRulesOrBeyondABoundLosesTheConnection) {
  const std::string longText(MaximumCommandLineBytes, 'x');
  const std::vector<std::string> manyTexts(MaximumListedUnits, "");
  std::vector<std::string> tooManyTexts = manyTexts;
  tooManyTexts.emplace_back();
  TBytes cut = RealReply();
  // Dropping the last byte leaves the message one byte short of its declared length.
  cut.pop_back();
  // The bound case's 16-byte header declares a body of 0x7FFFFFF0 bytes and nothing follows, so it
  // must be refused from the length alone, before any body is read or allocated.
  const TMalformedCase cases[] = {
      {"the real reply", RealReply(), "a(ssssssouso)", true},
      {"a reply of another type than asked", RealReply(), "as", false, "another type"},
      {"ends inside the message", cut, "a(ssssssouso)", false, "ended inside a message"},
      {"falls silent inside the message", cut, "a(ssssssouso)", false, "no answer in time",
       TScriptedByteStream::TAfter::FallsSilent},
      {"no reply before the peer closes", {}, "a(ssssssouso)", false, "closed"},
      {"unknown byte order", Changed(RealReply(), 0, 'x'), "a(ssssssouso)", false, "malformed"},
      {"another protocol version", Changed(RealReply(), 3, 2), "a(ssssssouso)", false, "malformed"},
      {"unknown message type", Changed(RealReply(), 1, 5), "a(ssssssouso)", false, "malformed"},
      {"serial 0", Changed(Changed(RealReply(), 8, 0), 9, 0), "a(ssssssouso)", false, "malformed"},
      {"header padding not zero", Changed(RealReply(), 78, 1), "a(ssssssouso)", false, "malformed"},
      {"header fields longer than the message", Changed(RealReply(), 12, 0xF0), "a(ssssssouso)", false, "ended inside"},
      {"a message beyond the bound, refused from its length",
       {'l', 2, 0, 1, 0xF0, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 0, 0, 0, 0}, "s", false, "bounds"},
      {"a text at the bound", ReplyWithBody("s", Values({TDBusValue::String(longText)})), "s", true},
      {"a text beyond the bound", ReplyWithBody("s", Values({TDBusValue::String(longText + "x")})), "s", false, "bounds"},
      {"entries at the bound", ReplyWithBody("as", Values({TDBusValue::StringArray(manyTexts)})), "as", true},
      {"entries beyond the bound", ReplyWithBody("as", Values({TDBusValue::StringArray(tooManyTexts)})), "as", false,
       "bounds"},
      {"a text past the end", ReplyWithBody("s", {100, 0, 0, 0, 'a', 'b', 'c', 0}), "s", false, "malformed"},
      {"a text without its nul", ReplyWithBody("s", {3, 0, 0, 0, 'a', 'b', 'c', 'd'}), "s", false, "malformed"},
      {"a text with a nul inside", ReplyWithBody("s", {3, 0, 0, 0, 'a', 0, 'c', 0}), "s", false, "malformed"},
      {"padding in the body not zero", ReplyWithBody("ys", {1, 0, 9, 0, 1, 0, 0, 0, 'a', 0}), "ys", false, "malformed"},
      {"a boolean of 2", ReplyWithBody("b", {2, 0, 0, 0}), "b", false, "malformed"},
      {"an object path that is none", ReplyWithBody("o", Values({TDBusValue::String("/a//b")})), "o", false, "malformed"},
      {"a variant of no type", ReplyWithBody("v", {1, 'a', 0}), "v", false, "malformed"},
      {"a variant of two types", ReplyWithBody("v", {2, 's', 's', 0}), "v", false, "malformed"},
      {"variants nested at the bound", ReplyWithBody("v", NestedVariants(63)), "v", true},
      {"variants nested too deep", ReplyWithBody("v", NestedVariants(64)), "v", false, "malformed"},
      {"an array past the end", ReplyWithBody("as", {0, 1, 0, 0, 0, 0, 0, 0}), "as", false, "malformed"},
      {"an array ending inside an entry", ReplyWithBody("as", {5, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0}), "as", false,
       "malformed"},
      {"array padding not zero", ReplyWithBody("a(s)", {0, 0, 0, 0, 0, 1, 0, 0}), "a(s)", false, "malformed"},
      {"bytes after the body", ReplyWithBody("s", {1, 0, 0, 0, 'a', 0, 0, 0, 0}), "s", false, "malformed"},
      {"a body without a signature", ReplyWithBody("", {1, 0, 0, 0, 'a', 0}), "", false, "malformed"},
      {"a body of an invalid signature", ReplyWithBody("a", {0, 0, 0, 0}), "a", false, "malformed"},
  };
  for (const TMalformedCase& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    TScriptedByteStream stream;
    stream.SetAfter(testCase.After);
    stream.Add("OK 0123\r\n");
    stream.Add(CapturedReply("hello"));
    stream.Add(testCase.Reply);
    TDBusClient client(stream);
    // Open reads the Hello reply before the case's bytes, so every failure below comes from the
    // case's reply and not from the setup.
    ASSERT_TRUE(client.Open({}, Soon())) << client.Reason();
    TDBusCall call{"org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                   "ListUnitsByNames", {TDBusValue::StringArray({"zsm-sleeper.service"})}};
    const TDBusReply reply = client.Call(call, testCase.Signature, Soon());
    if (testCase.Read) {
      EXPECT_EQ(reply.Outcome, TDBusOutcome::Ok) << client.Reason();
      EXPECT_FALSE(client.Lost());
      continue;
    }
    EXPECT_EQ(reply.Outcome, TDBusOutcome::ConnectionLost);
    EXPECT_TRUE(client.Lost());
    // The reason names the rule broken, so each case checks its own cause and not merely that some
    // failure occurred.
    EXPECT_NE(client.Reason().find(testCase.Reason), std::string::npos) << client.Reason();
    // A lost connection sends nothing more and reads nothing more.
    const std::size_t written = stream.Written().size();
    EXPECT_FALSE(client.Send(call, Soon()).has_value());
    EXPECT_EQ(client.Call(call, testCase.Signature, Soon()).Outcome, TDBusOutcome::ConnectionLost);
    // After the loss, Send returns no serial and Call fails at once, and the written byte count
    // must not grow.
    EXPECT_EQ(stream.Written().size(), written);
  }
}

TEST(DBusMalformedTest, RepliesHeldForLaterAwaitsAreBoundedTogether) {
  // Two replies of more than half the bound each, to calls awaited after a third one.
  const std::vector<std::string> texts(MaximumListedUnits, std::string(600, 'x'));
  // Each reply holds MaximumListedUnits texts of 600 bytes; its serial is kept clear of the call
  // serials 2 to 4.
  const auto largeReply = [&](std::uint32_t replySerial) {
    TDBusMessage message;
    message.Type = TDBusMessageType::MethodReturn;
    message.Serial = 50 + replySerial;
    message.ReplySerial = replySerial;
    message.Body = {TDBusValue::StringArray(texts)};
    return EncodeDBusMessage(message);
  };
  for (const bool both : {false, true}) {
    SCOPED_TRACE(both ? "both held" : "one held");
    TScriptedByteStream stream;
    stream.Add("OK 0123\r\n");
    stream.Add(CapturedReply("hello"));
    stream.Add(largeReply(3));
    if (both) stream.Add(largeReply(4));
    // The real reply answers serial 2, the first call, and comes last, so awaiting it forces the
    // client to read and hold the replies to calls 3 and 4 first.
    stream.Add(RealReply());
    TDBusClient client(stream);
    ASSERT_TRUE(client.Open({}, Soon())) << client.Reason();
    TDBusCall call{"org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                   "ListUnits", {}};
    const auto first = client.Send(call, Soon());
    const auto second = client.Send(call, Soon());
    const auto third = client.Send(call, Soon());
    ASSERT_TRUE(first && second && third);
    const TDBusReply reply = client.Await(*first, "a(ssssssouso)", Soon());
    // One held reply fits the bound, but two together exceed it and the connection is lost before
    // the first reply is reached.
    EXPECT_EQ(reply.Outcome, both ? TDBusOutcome::ConnectionLost : TDBusOutcome::Ok) << client.Reason();
    if (!both) {
      const TDBusReply held = client.Await(*second, "as", Soon());
      ASSERT_EQ(held.Outcome, TDBusOutcome::Ok);
      // The held reply is handed over whole when its own Await comes.
      EXPECT_EQ(held.Values[0].Items.size(), MaximumListedUnits);
    }
  }
}

// The bound counts the replies held now: one taken by its Await, or given up with Forget, no longer
// counts, and a reply to a call given up is passed over.
TEST(DBusMalformedTest, RepliesTakenOrForgottenNoLongerCountAgainstTheBound) {
  const std::vector<std::string> texts(MaximumListedUnits, std::string(600, 'x'));
  const auto reply = [&](std::uint32_t replySerial, bool large) {
    TDBusMessage message;
    message.Type = TDBusMessageType::MethodReturn;
    message.Serial = 50 + replySerial;
    message.ReplySerial = replySerial;
    message.Body = {large ? TDBusValue::StringArray(texts) : TDBusValue::StringArray({})};
    return EncodeDBusMessage(message);
  };
  TScriptedByteStream stream;
  stream.Add("OK 0123\r\n");
  stream.Add(CapturedReply("hello"));
  // Trace: Await(2) holds large 3. Await(3) takes it. Await(4) holds large 5. Forget(5) drops it.
  // Await(6) holds large 7 and passes over the second reply to 5. Await(7) takes 7. Only one large
  // reply is ever held, so the bound is never crossed.
  for (const auto& [serial, large] : std::vector<std::pair<std::uint32_t, bool>>{
           {3, true}, {2, false}, {5, true}, {4, false}, {7, true}, {5, false}, {6, false}}) {
    stream.Add(reply(serial, large));
  }
  TDBusClient client(stream);
  ASSERT_TRUE(client.Open({}, Soon())) << client.Reason();
  const TDBusCall call{"org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                       "ListUnits", {}};
  std::vector<std::uint32_t> serials;
  // Hello used serial 1, so the six calls get serials 2 to 7.
  for (int index = 0; index < 6; ++index) serials.push_back(*client.Send(call, Soon()));
  ASSERT_EQ(serials.front(), 2u);
  EXPECT_EQ(client.Await(2, "as", Soon()).Outcome, TDBusOutcome::Ok) << client.Reason();  // holds 3
  EXPECT_EQ(client.Await(3, "as", Soon()).Outcome, TDBusOutcome::Ok) << client.Reason();  // takes it
  EXPECT_EQ(client.Await(4, "as", Soon()).Outcome, TDBusOutcome::Ok) << client.Reason();  // holds 5
  client.Forget(5);
  EXPECT_EQ(client.Await(6, "as", Soon()).Outcome, TDBusOutcome::Ok) << client.Reason();  // holds 7, passes 5
  EXPECT_EQ(client.Await(7, "as", Soon()).Outcome, TDBusOutcome::Ok) << client.Reason();
  // A serial that was forgotten has nothing to wait for; the outcome is ConnectionLost, yet the
  // connection itself stays open.
  EXPECT_EQ(client.Await(5, "as", Soon()).Outcome, TDBusOutcome::ConnectionLost) << "no longer awaited";
  EXPECT_FALSE(client.Lost());
}

TEST(DBusMalformedTest, SignaturesOutsideTheRulesAreRefused) {
  struct TSignatureCase {
    const char* Signature;
    bool Valid;
  };
  const std::string deepArrays = std::string(32, 'a') + "s";
  const std::string tooDeepArrays = std::string(33, 'a') + "s";
  // Arrays may nest 32 deep but not 33. A dict entry is allowed only as an array element with
  // exactly two types and a basic key. Structs must be closed and non-empty, "a" alone is
  // incomplete, and "z" is no type code.
  const TSignatureCase cases[] = {
      {"", true}, {"a(ssssssouso)", true}, {"a{sv}", true}, {"a(sasbttttuii)", true}, {deepArrays.c_str(), true},
      {tooDeepArrays.c_str(), false}, {"a", false}, {"()", false}, {"(s", false}, {"s)", false}, {"{sv}", false},
      {"a{vs}", false}, {"a{s}", false}, {"a{sss}", false}, {"z", false},
  };
  for (const TSignatureCase& testCase : cases) {
    EXPECT_EQ(IsValidSignature(testCase.Signature), testCase.Valid) << '"' << testCase.Signature << '"';
  }
}

}  // namespace
}  // namespace zelkor
