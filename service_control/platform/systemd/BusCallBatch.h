// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Several calls sent at once and answered together: over ssh every round trip costs the network's
// latency, so a listing that needs one call per unit sends them all before it waits for any answer.
//
// No more than MaxInFlight calls of a batch await their answers at any time (CallLimits.h). The
// calls beyond wait in the batch and go out as answers come in, while the batch is waited on.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/systemd/BusConnection.h"

namespace zelkor {

class TBusCallBatch {
 public:
  static constexpr std::size_t MaxInFlight = MaximumCallsInFlight;

  explicit TBusCallBatch(TBusConnection& connection);
  ~TBusCallBatch();
  TBusCallBatch(const TBusCallBatch&) = delete;
  TBusCallBatch& operator=(const TBusCallBatch&) = delete;

  // Sends one method call (now, or once fewer than MaxInFlight await their answers) and gives its
  // index; the answer is collected by Wait. The bus gives up on the call answerTimeout after it went
  // out (zero: its default of 25 s) and answers it with an error itself, so a Wait longer than that
  // must give the call a longer one.
  std::size_t Send(TSdBusMessagePtr call, std::chrono::microseconds answerTimeout = {});
  // Sends Properties.Get of one property of an object of systemd's.
  std::size_t SendGetProperty(const char* path, const char* interface, const char* property);

  // Takes in every answer that has come and sends what may go out, without waiting. Nothing while
  // calls still await their answers; else how the batch ended, as Wait tells it.
  std::optional<TBusOutcome> Progress();

  // Waits until every call sent so far is answered or timeout has passed. Ok when every call got an
  // answer (an error answer included); ConnectionLost when the connection broke or time ran out.
  TBusOutcome Wait(std::chrono::microseconds timeout);

  // The answer to call index, or nothing when it was an error answer or never came.
  sd_bus_message* Reply(std::size_t index) const;
  // The name and message of call index's error answer ("" when it had none), bounded.
  std::pair<std::string, std::string> ErrorOf(std::size_t index) const;

  // How many calls awaited their answers at once, at most, so far.
  std::size_t PeakInFlight() const { return FPeakInFlight; }

 private:
  struct TPendingCall;
  static int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error* error);
  void SendNow(TPendingCall& call);
  // Sends waiting calls while fewer than MaxInFlight await their answers.
  void SendWaiting();

  TBusConnection& FConnection;
  std::vector<std::unique_ptr<TPendingCall>> FCalls;
  std::size_t FNextToSend = 0;  // calls from here on wait for room
  std::size_t FInFlight = 0;
  std::size_t FPeakInFlight = 0;
  bool FSendFailed = false;
};

}  // namespace zelkor
