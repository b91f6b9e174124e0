// SPDX-License-Identifier: GPL-3.0-or-later
#include "dbus/DBusClient.h"

#include <algorithm>
#include <utility>

#include "platform/systemd/ReplyBounds.h"

namespace zelkor {
namespace {

// A line of the handshake: "OK" and a 32-digit server id, "REJECTED" and the mechanisms.
constexpr std::size_t MaximumAuthLineBytes = 512;
// Caps how many bytes one Read may ask for, so Fill grows the buffer in steps of at most this
// size.
constexpr std::size_t ReadChunkBytes = 65536;

// Gives each byte as two lowercase hex digits, high nibble first; for example "10" becomes "3130".
// SASL initial responses travel in this form.
std::string HexOf(std::string_view text) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : text) {
    hex += Digits[static_cast<unsigned char>(c) >> 4];
    hex += Digits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

// substr clamps to the text's length, so a text shorter than start compares unequal and never
// reads past its end.
bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

// Only a reference is kept: the stream must outlive the client.
TDBusClient::TDBusClient(TByteStream& stream) : FStream(stream) {}

// Only the first reason is kept; later calls change nothing. Dropping the calls in flight and the
// held replies makes every later Await fail at once. It always gives false, so callers can write
// return Lose(...).
bool TDBusClient::Lose(std::string reason) {
  if (!FLost) {
    FLost = true;
    FReason = std::move(reason);
    FInFlight.clear();
    FEarlyReplies.clear();
    FEarlyReplyBytes = 0;
  }
  return false;
}

// Grows FReceived until it holds at least bytes, reading into the new tail each time.
bool TDBusClient::Fill(std::size_t bytes, TDeadline deadline) {
  // Reads no further than asked, so that nothing of the stream is read before it is needed, and
  // what is held grows only as far as a length already checked allows.
  while (FReceived.size() < bytes) {
    const std::size_t held = FReceived.size();
    // Asks for what is still missing, but no more than one chunk; for example, 200000 bytes wanted
    // with none held first asks for 65536.
    FReceived.resize(held + std::min(bytes - held, ReadChunkBytes));
    std::size_t received = 0;
    const TStreamResult result = FStream.Read(std::span(FReceived).subspan(held), received, deadline);
    // Shrinks back to what really arrived, so FReceived never holds unread filler, even after a
    // failed read.
    FReceived.resize(result == TStreamResult::Ok ? held + received : held);
    switch (result) {
      case TStreamResult::Ok: break;
      // With nothing held, the peer closed between messages; with bytes held, it stopped partway
      // through one.
      case TStreamResult::Ended: return Lose(held == 0 ? "the peer closed the connection" : "the connection ended inside a message");
      case TStreamResult::TimedOut: return Lose("no answer in time");
      case TStreamResult::Failed: return Lose("the connection failed");
    }
  }
  return true;
}

bool TDBusClient::WriteText(std::string_view text, TDeadline deadline) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
  if (FStream.Write({first, text.size()}, deadline) == TStreamResult::Ok) return true;
  return Lose("could not send to the peer");
}

// Takes one line up to its CRLF and removes the line and the CRLF from FReceived. Fill(size + 1)
// reads one byte per step, so nothing after the line's end is taken from the stream before it is
// needed.
bool TDBusClient::ReadLine(std::string& line, TDeadline deadline) {
  for (;;) {
    const std::string_view received(reinterpret_cast<const char*>(FReceived.data()), FReceived.size());
    const std::size_t end = received.find("\r\n");
    if (end != std::string_view::npos) {
      line.assign(received.substr(0, end));
      FReceived.erase(FReceived.begin(), FReceived.begin() + static_cast<std::ptrdiff_t>(end + 2));
      return true;
    }
    // 512 bytes without a CRLF cannot be a handshake line, so the peer is given up on rather than
    // buffered without limit.
    if (FReceived.size() >= MaximumAuthLineBytes) return Lose("the peer's handshake is not D-Bus");
    if (!Fill(FReceived.size() + 1, deadline)) return false;
  }
}

// Tries each mechanism in turn on one connection. A REJECTED line moves on to the next mechanism,
// and OK ends the handshake.
bool TDBusClient::Authenticate(const TDBusAuthentication& authentication, TDeadline deadline) {
  // The first byte is the nul D-Bus asks for before the handshake (where it could pass credentials).
  if (!WriteText(std::string_view("\0", 1), deadline)) return false;
  // Initial responses are sent with AUTH; a peer that still asks for data is given none.
  std::vector<std::string> attempts;
  // The user id is sent as decimal text, hex-encoded; for example, uid 1000 goes as "31303030".
  if (authentication.UserId) attempts.push_back("AUTH EXTERNAL " + HexOf(std::to_string(*authentication.UserId)) + "\r\n");
  attempts.push_back("AUTH ANONYMOUS " + HexOf("zelkor") + "\r\n");
  for (const std::string& attempt : attempts) {
    if (!WriteText(attempt, deadline)) return false;
    std::string line;
    if (!ReadLine(line, deadline)) return false;
    // A DATA challenge is answered with an empty DATA, and the line after it decides like any
    // other answer.
    if (line == "DATA" || StartsWith(line, "DATA ")) {
      if (!WriteText("DATA\r\n", deadline) || !ReadLine(line, deadline)) return false;
    }
    // After BEGIN, the stream carries binary messages only.
    if (StartsWith(line, "OK ")) {
      // No descriptors over a pipe: NEGOTIATE_UNIX_FD is never asked for.
      return WriteText("BEGIN\r\n", deadline);
    }
    // Any answer other than OK, REJECTED or DATA, such as ERROR, ends the connection.
    if (!StartsWith(line, "REJECTED")) return Lose("the peer's handshake is not D-Bus");
  }
  return Lose("the peer refused every way of logging in");
}

// A client already lost is never reopened. The bus answers Hello with the unique name as a single
// string.
bool TDBusClient::Open(const TDBusAuthentication& authentication, TDeadline deadline) {
  if (FLost || !Authenticate(authentication, deadline)) return false;
  TDBusCall hello;
  hello.Destination = hello.Interface = "org.freedesktop.DBus";
  hello.Path = "/org/freedesktop/DBus";
  hello.Member = "Hello";
  const TDBusReply reply = Call(hello, "s", deadline);
  // On any outcome other than Refused, the connection is already lost with its own reason, and
  // Lose keeps that first reason.
  if (reply.Outcome != TDBusOutcome::Ok) return Lose(reply.Outcome == TDBusOutcome::Refused ? "the bus refused Hello" : FReason);
  // front() is safe here: an Ok reply matched signature "s", so it holds exactly one value.
  FUniqueName = reply.Values.front().Text;
  return true;
}

// Encodes and writes one method call. Its serial joins FInFlight only after the write succeeded.
std::optional<std::uint32_t> TDBusClient::Send(const TDBusCall& call, TDeadline deadline) {
  if (FLost) return std::nullopt;
  TDBusMessage message;
  message.Serial = ++FLastSerial;
  message.Path = call.Path;
  message.Interface = call.Interface;
  message.Member = call.Member;
  message.Destination = call.Destination;
  message.Body = call.Arguments;
  if (call.AllowInteractiveAuthorization) message.Flags |= DBusFlagAllowInteractiveAuthorization;
  // When the counter wraps from 0xFFFFFFFF to 0, serial 1 is used instead, because D-Bus reserves
  // 0 to mean no serial.
  if (FLastSerial == 0) message.Serial = FLastSerial = 1;  // serials wrap past 0, which is none
  const std::vector<std::uint8_t> bytes = EncodeDBusMessage(message);
  if (FStream.Write(bytes, deadline) != TStreamResult::Ok) {
    Lose("could not send to the peer");
    return std::nullopt;
  }
  // Only serials that reached the peer can be awaited; a failed send leaves nothing to wait for.
  FInFlight.insert(message.Serial);
  return message.Serial;
}

// Reads in two steps. First comes the fixed header, which gives the frame's total size; that size
// is checked against the bounds before the rest is read, so FReceived never grows past a checked
// length.
bool TDBusClient::ReadMessage(TDBusMessage& message, std::size_t& bytes, TDeadline deadline) {
  if (!Fill(DBusFixedHeaderBytes, deadline)) return false;
  const TDBusFrameSize size = DBusMessageSize({FReceived.data(), DBusFixedHeaderBytes});
  if (size.Fault == TDBusReadFault::BeyondBound) return Lose("a message beyond the program's bounds");
  if (size.Fault != TDBusReadFault::None) return Lose("a malformed message");
  if (!Fill(size.Bytes, deadline)) return false;
  bytes = size.Bytes;
  const TDBusReadFault fault = DecodeDBusMessage({FReceived.data(), size.Bytes}, message);
  // The frame leaves the buffer before the decode result is judged, so FReceived begins at the
  // next message.
  FReceived.erase(FReceived.begin(), FReceived.begin() + static_cast<std::ptrdiff_t>(size.Bytes));
  if (fault == TDBusReadFault::BeyondBound) return Lose("a message beyond the program's bounds");
  if (fault != TDBusReadFault::None) return Lose("a malformed message");
  return true;
}

// An error message becomes Refused, taking its name and, when the first argument is a string, its
// text; the connection stays usable. A body of any signature other than the one asked for loses
// the connection and leaves the reply at ConnectionLost.
TDBusReply TDBusClient::ReplyOf(TDBusMessage& message, std::string_view replySignature) {
  TDBusReply reply;
  if (message.Type == TDBusMessageType::Error) {
    reply.Outcome = TDBusOutcome::Refused;
    reply.ErrorName = std::move(message.ErrorName);
    if (!message.Body.empty() && message.Body.front().Type() == 's') reply.ErrorMessage = std::move(message.Body.front().Text);
    return reply;
  }
  if (message.BodySignature != replySignature) {
    Lose("a reply of another type than asked for");
    return reply;
  }
  reply.Outcome = TDBusOutcome::Ok;
  reply.Values = std::move(message.Body);
  return reply;
}

// Replies may come in any order. Replies to other calls in flight are held in FEarlyReplies until
// their own Await, and each reply is answered exactly once.
TDBusReply TDBusClient::Await(std::uint32_t serial, std::string_view replySignature, TDeadline deadline) {
  // An unknown or already taken serial gives a default reply (ConnectionLost) without touching the
  // connection.
  if (FLost || FInFlight.count(serial) == 0) return {};
  // A reply read earlier by another Await is handed over and stops counting toward
  // FEarlyReplyBytes.
  if (const auto early = FEarlyReplies.find(serial); early != FEarlyReplies.end()) {
    TDBusMessage message = std::move(early->second.Message);
    FEarlyReplyBytes -= early->second.Bytes;
    FEarlyReplies.erase(early);
    FInFlight.erase(serial);
    return ReplyOf(message, replySignature);
  }
  for (;;) {
    TDBusMessage message;
    std::size_t bytes = 0;
    if (!ReadMessage(message, bytes, deadline)) return {};
    const bool reply = message.Type == TDBusMessageType::MethodReturn || message.Type == TDBusMessageType::Error;
    // Signals and calls to this client, and replies to no call in flight, are passed over.
    if (!reply || FInFlight.count(message.ReplySerial) == 0) continue;
    // The awaited reply leaves FInFlight, so a second Await for the same serial fails at once.
    if (message.ReplySerial == serial) {
      FInFlight.erase(serial);
      return ReplyOf(message, replySignature);
    }
    // Held replies are bounded together like one message, so that many calls in flight cannot
    // hold more than one reply at its largest would.
    FEarlyReplyBytes += bytes;
    if (FEarlyReplyBytes > MaximumReplyMessageBytes) {
      Lose("replies beyond the program's bounds");
      return {};
    }
    const std::uint32_t replySerial = message.ReplySerial;
    // Held under the serial of the call it answers, where Await and Forget look for it.
    FEarlyReplies.emplace(replySerial, TEarlyReply{std::move(message), bytes});
  }
}

// Works on a serial that is not in flight too: both steps then do nothing.
void TDBusClient::Forget(std::uint32_t serial) {
  FInFlight.erase(serial);
  if (const auto early = FEarlyReplies.find(serial); early != FEarlyReplies.end()) {
    FEarlyReplyBytes -= early->second.Bytes;
    FEarlyReplies.erase(early);
  }
}

// Send and Await share one deadline, so the write and the wait together take no longer than the
// caller allowed.
TDBusReply TDBusClient::Call(const TDBusCall& call, std::string_view replySignature, TDeadline deadline) {
  const std::optional<std::uint32_t> serial = Send(call, deadline);
  if (!serial) return {};
  return Await(*serial, replySignature, deadline);
}

}  // namespace zelkor
