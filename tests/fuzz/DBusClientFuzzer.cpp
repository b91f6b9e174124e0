// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the D-Bus client's reader, as one message and as everything a peer sends
// after the handshake, and what it reads to the bridged systemd backend's readers of the manager's
// answers. Besides crashes, hangs and unbounded memory it checks that a message that reads writes
// back (little-endian) to one that reads the same, and that what a reader takes stays within the
// program's bounds.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ScriptedByteStream.h"
#include "dbus/DBusClient.h"
#include "dbus/DBusMessage.h"
#include "platform/bridge/SystemdReplies.h"
#include "platform/systemd/ExecPath.h"

namespace {

using namespace zelkor;

bool SameMessage(const TDBusMessage& left, const TDBusMessage& right) {
  return left.Type == right.Type && left.Flags == right.Flags && left.Serial == right.Serial &&
         left.ReplySerial == right.ReplySerial && left.Path == right.Path && left.Interface == right.Interface &&
         left.Member == right.Member && left.ErrorName == right.ErrorName && left.Destination == right.Destination &&
         left.Sender == right.Sender && left.BodySignature == right.BodySignature && left.Body == right.Body;
}

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

template <typename TEntry>
void CheckList(TReplyText read, const std::vector<TEntry>& entries) {
  Check(read == TReplyText::Read || entries.empty());
  Check(entries.size() <= MaximumListedUnits);
}

// Every reader of the manager's answers on a body, whatever its signature: a reader takes only
// what is within its bounds, and refuses the rest whole.
void ReadAsManagerAnswers(const std::vector<TDBusValue>& body) {
  std::vector<TListedUnitEntry> listed;
  CheckList(ReadListedUnits(body, listed), listed);
  for (const TListedUnitEntry& entry : listed) Check(entry.Name.size() <= MaximumReplyTextBytes);
  std::vector<TLoadedUnit> loaded;
  CheckList(ReadLoadedUnits(body, loaded), loaded);
  std::vector<TUnitFile> files;
  CheckList(ReadUnitFiles(body, files), files);
  std::string text;
  if (ReadTextProperty(body, text) == TReplyText::Read) Check(text.size() <= MaximumReplyTextBytes);
  std::optional<std::vector<std::string>> argv;
  const TReplyText command = ReadFirstCommand(body, argv);
  Check(argv.has_value() == (command == TReplyText::Read));
  if (argv) Check(FormatExecPath(*argv).size() <= MaximumCommandLineBytes);
}

void ReadOneMessage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < DBusFixedHeaderBytes) return;
  const TDBusFrameSize size = DBusMessageSize(bytes);
  if (size.Fault != TDBusReadFault::None || size.Bytes > bytes.size()) return;
  TDBusMessage message;
  if (DecodeDBusMessage(bytes.first(size.Bytes), message) != TDBusReadFault::None) return;
  TDBusMessage again;
  if (DecodeDBusMessage(EncodeDBusMessage(message), again) != TDBusReadFault::None) __builtin_trap();
  if (!SameMessage(message, again)) __builtin_trap();
  ReadAsManagerAnswers(message.Body);
}

void TalkToPeer(std::span<const std::uint8_t> bytes) {
  testing::TScriptedByteStream stream;
  stream.Add("OK 0123456789abcdef0123456789abcdef\r\n");
  stream.Add(bytes);
  // Whatever the input, the client reads it all or gives up; it never waits past its deadline.
  const TDeadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  TDBusClient client(stream);
  if (!client.Open({}, deadline)) return;
  TDBusCall call{"org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                 "ListUnitsByNames", {TDBusValue::StringArray({"a.service"})}};
  const auto first = client.Send(call, deadline);
  const auto second = client.Send(call, deadline);
  const auto third = client.Send(call, deadline);
  if (!first || !second || !third) __builtin_trap();
  // Awaited last-first, so that earlier replies are held while later ones are read.
  ReadAsManagerAnswers(client.Await(*third, "a(ssssssouso)", deadline).Values);
  ReadAsManagerAnswers(client.Await(*second, "v", deadline).Values);
  ReadAsManagerAnswers(client.Await(*first, "o", deadline).Values);
  if (const auto fourth = client.Send(call, deadline)) ReadAsManagerAnswers(client.Await(*fourth, "a(ss)", deadline).Values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  ReadOneMessage(bytes);
  TalkToPeer(bytes);
  return 0;
}
