// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the D-Bus client's reader, as one message and as everything a peer sends
// after the handshake. Besides crashes, hangs and unbounded memory it checks that a message that
// reads writes back (little-endian) to one that reads the same.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ScriptedByteStream.h"
#include "dbus/DBusClient.h"
#include "dbus/DBusMessage.h"

namespace {

using namespace zelkor;

bool SameMessage(const TDBusMessage& left, const TDBusMessage& right) {
  return left.Type == right.Type && left.Flags == right.Flags && left.Serial == right.Serial &&
         left.ReplySerial == right.ReplySerial && left.Path == right.Path && left.Interface == right.Interface &&
         left.Member == right.Member && left.ErrorName == right.ErrorName && left.Destination == right.Destination &&
         left.Sender == right.Sender && left.BodySignature == right.BodySignature && left.Body == right.Body;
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
  client.Await(*third, "a(ssssssouso)", deadline);
  client.Await(*second, "v", deadline);
  client.Await(*first, "o", deadline);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  ReadOneMessage(bytes);
  TalkToPeer(bytes);
  return 0;
}
