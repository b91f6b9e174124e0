// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/bridge/BridgedConnection.h"

#include <utility>

#include "platform/systemd/CallLimits.h"
#include "platform/systemd/SystemdCalls.h"

namespace zelkor {

// FClient is built on *FStream, so FStream must be declared, and so initialized, before FClient in
// the class.
TBridgedConnection::TBridgedConnection(std::unique_ptr<TBridgeStream> stream)
    : FStream(std::move(stream)), FClient(*FStream) {}

bool TBridgedConnection::Open(TDeadline deadline) {
  // ANONYMOUS: the user id of this side means nothing to the far side of ssh; the bridge runs as
  // the ssh user there.
  if (!FClient.Open({}, deadline)) return false;
  // The connection counts as open only when the Ping comes back Ok; a refused Ping gives false,
  // just as a lost connection does.
  return FClient.Call(systemd::ManagerPingCall(), "", deadline).Outcome == TDBusOutcome::Ok;
}

TBridgedBatch::TBridgedBatch(TBridgedConnection& connection) : FConnection(connection) {}

TBridgedBatch::~TBridgedBatch() {
  // Calls from FAnswered up to FSent went out but were never awaited; each one that got a serial
  // is handed to Forget.
  for (std::size_t index = FAnswered; index < FSent; ++index) {
    if (FCalls[index].Serial) FConnection.Client().Forget(*FCalls[index].Serial);
  }
}

void TBridgedBatch::SendWhatFits(TDeadline deadline) {
  // Keeps the sent but unawaited calls within MaximumCallsInFlight. If the limit were 8, with 11
  // sent and 3 answered, nothing more goes out until one more answer is awaited.
  while (!FLost && FSent < FCalls.size() && FSent - FAnswered < MaximumCallsInFlight) {
    TCall& call = FCalls[FSent++];
    call.Serial = FConnection.Client().Send(call.Call, deadline);
    // A failed send marks the batch lost: no later call is sent, and Wait gives false.
    if (!call.Serial) FLost = true;
  }
}

std::size_t TBridgedBatch::Add(TDBusCall call, std::string replySignature, TDeadline sendDeadline) {
  FCalls.push_back({std::move(call), std::move(replySignature), std::nullopt, {}});
  SendWhatFits(sendDeadline);
  return FCalls.size() - 1;
}

bool TBridgedBatch::Wait(TDeadline deadline) {
  if (!FConnection.IsUsable()) FLost = true;
  while (!FLost && FAnswered < FCalls.size()) {
    // Refilling before each await keeps the window full. Checking FLost next keeps the loop from
    // using a serial that was never set.
    SendWhatFits(deadline);
    if (FLost) break;
    TCall& call = FCalls[FAnswered];
    call.Reply = FConnection.Client().Await(*call.Serial, call.ReplySignature, deadline);
    ++FAnswered;
    // Only a lost connection ends the batch early; a refused call keeps its reply and the loop
    // goes on.
    if (call.Reply.Outcome == TDBusOutcome::ConnectionLost) FLost = true;
  }
  return !FLost;
}

}  // namespace zelkor
