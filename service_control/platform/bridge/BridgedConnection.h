// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One live connection to a machine's manager over a bridge stream, shared by every handle opened on
// it, and the batches of calls sent on it: the program's own D-Bus client where the sd-bus backend
// has sd-bus (BusConnection.h, BusCallBatch.h).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbus/DBusClient.h"
#include "platform/bridge/BridgedSystemd.h"

namespace zelkor {

class TBridgedConnection {
 public:
  explicit TBridgedConnection(std::unique_ptr<TBridgeStream> stream);
  TBridgedConnection(const TBridgedConnection&) = delete;
  TBridgedConnection& operator=(const TBridgedConnection&) = delete;

  // The handshake, Hello, and the manager's Ping that proves the connection, by the deadline.
  bool Open(TDeadline deadline);

  TDBusClient& Client() { return FClient; }
  // Whether calls may still be made on it: it was neither lost nor given up.
  bool IsUsable() const { return !FClient.Lost() && !FDropped; }
  // Gives up on the connection at once, for a peer whose reply went beyond what this program takes
  // (ReplyBounds.h): the next open makes a new one.
  void Drop() { FDropped = true; }
  // What the transport said of its trouble (ssh's last lines), bounded; "" when it said nothing.
  std::string TroubleText() { return FStream->TroubleText(); }

 private:
  std::unique_ptr<TBridgeStream> FStream;
  TDBusClient FClient;
  bool FDropped = false;
};

// Calls sent together and answered together, at most MaximumCallsInFlight awaiting their answers at
// once; the others go out as answers come in, while the batch is waited on.
class TBridgedBatch {
 public:
  explicit TBridgedBatch(TBridgedConnection& connection);
  // A batch given up before its answers were all awaited leaves nothing behind on the connection.
  ~TBridgedBatch();
  TBridgedBatch(const TBridgedBatch&) = delete;
  TBridgedBatch& operator=(const TBridgedBatch&) = delete;

  // Sends the call now, or once there is room, and gives its index; its answer must be of signature.
  std::size_t Add(TDBusCall call, std::string replySignature, TDeadline sendDeadline);
  // Waits for every answer up to the deadline: false when the connection was lost meanwhile (then
  // no answer counts).
  bool Wait(TDeadline deadline);
  // The answer to call index, once Wait gave true.
  const TDBusReply& Reply(std::size_t index) const { return FCalls[index].Reply; }

 private:
  struct TCall {
    TDBusCall Call;
    std::string ReplySignature;
    std::optional<std::uint32_t> Serial;
    TDBusReply Reply;
  };
  void SendWhatFits(TDeadline deadline);

  TBridgedConnection& FConnection;
  std::vector<TCall> FCalls;
  std::size_t FSent = 0;
  std::size_t FAnswered = 0;
  bool FLost = false;
};

}  // namespace zelkor
