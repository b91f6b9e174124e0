// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small D-Bus client over any byte stream, for a peer such as systemd-stdio-bridge: the SASL
// handshake, Hello, and method calls, several of them in flight at once, each reply found by the
// serial of its call. Anything the peer does wrong (a malformed message, one beyond the bounds of
// ReplyBounds.h, an end inside a message, silence past the caller's deadline) loses the connection:
// every later call fails at once, and the caller opens a new one.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dbus/ByteStream.h"
#include "dbus/DBusMessage.h"
#include "dbus/DBusValue.h"

namespace zelkor {

enum class TDBusOutcome {
  Ok,
  Refused,         // the peer answered with an error; the connection is fine
  ConnectionLost,  // see above
};

struct TDBusReply {
  TDBusOutcome Outcome = TDBusOutcome::ConnectionLost;
  std::vector<TDBusValue> Values;
  std::string ErrorName;     // Refused
  std::string ErrorMessage;  // Refused: the error's text, when it carried one
};

struct TDBusCall {
  std::string Destination;
  std::string Path;
  std::string Interface;
  std::string Member;
  std::vector<TDBusValue> Arguments;
  // The caller may wait while the peer asks the user (polkit's password question).
  bool AllowInteractiveAuthorization = false;
};

struct TDBusAuthentication {
  // EXTERNAL with this user id first, where the peer can see who connects (a local socket); then
  // ANONYMOUS, which systemd-stdio-bridge accepts over the pipes of an ssh client.
  std::optional<std::uint32_t> UserId;
};

class TDBusClient {
 public:
  explicit TDBusClient(TByteStream& stream);
  TDBusClient(const TDBusClient&) = delete;
  TDBusClient& operator=(const TDBusClient&) = delete;

  // The handshake and Hello. False: the connection is lost (Reason says why).
  bool Open(const TDBusAuthentication& authentication, TDeadline deadline);
  const std::string& UniqueName() const { return FUniqueName; }

  // Sends a call and gives its serial, or nothing when the connection is lost.
  std::optional<std::uint32_t> Send(const TDBusCall& call, TDeadline deadline);
  // The reply to the call of serial, whose values must be of replySignature; other replies that come
  // first are held for their own Await. A serial not in flight (never sent, or its reply already
  // taken) reads as ConnectionLost at once and leaves the connection as it is.
  TDBusReply Await(std::uint32_t serial, std::string_view replySignature, TDeadline deadline);
  TDBusReply Call(const TDBusCall& call, std::string_view replySignature, TDeadline deadline);
  // Gives up waiting for the reply to the call of serial: a reply held for it is let go, and one
  // that comes later is passed over like any reply to no call in flight.
  void Forget(std::uint32_t serial);

  bool Lost() const { return FLost; }
  const std::string& Reason() const { return FReason; }

 private:
  bool Authenticate(const TDBusAuthentication& authentication, TDeadline deadline);
  bool ReadLine(std::string& line, TDeadline deadline);
  bool WriteText(std::string_view text, TDeadline deadline);
  bool Fill(std::size_t bytes, TDeadline deadline);
  bool ReadMessage(TDBusMessage& message, std::size_t& bytes, TDeadline deadline);
  bool Lose(std::string reason);
  TDBusReply ReplyOf(TDBusMessage& message, std::string_view replySignature);

  TByteStream& FStream;
  std::vector<std::uint8_t> FReceived;  // read from the stream and not used yet
  std::uint32_t FLastSerial = 0;
  std::set<std::uint32_t> FInFlight;
  struct TEarlyReply {
    TDBusMessage Message;
    std::size_t Bytes = 0;
  };
  std::map<std::uint32_t, TEarlyReply> FEarlyReplies;  // replies that came before they were awaited
  std::size_t FEarlyReplyBytes = 0;                     // of those held now
  std::string FUniqueName;
  bool FLost = false;
  std::string FReason;
};

}  // namespace zelkor
