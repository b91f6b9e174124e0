// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Several calls sent at once and answered together: over ssh every round trip costs the network's
// latency, so a listing that needs one call per unit sends them all before it waits for any answer.

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/systemd/BusConnection.h"

namespace zelkor {

class TBusCallBatch {
 public:
  explicit TBusCallBatch(TBusConnection& connection);
  ~TBusCallBatch();
  TBusCallBatch(const TBusCallBatch&) = delete;
  TBusCallBatch& operator=(const TBusCallBatch&) = delete;

  // Sends one method call now and gives its index; the answer is collected by Wait. The bus gives up
  // on the call after answerTimeout (zero: its default of 25 s) and answers it with an error itself,
  // so a Wait longer than that must give the call a longer one.
  std::size_t Send(TSdBusMessagePtr call, std::chrono::microseconds answerTimeout = {});
  // Sends Properties.Get of one property of an object of systemd's.
  std::size_t SendGetProperty(const char* path, const char* interface, const char* property);

  // Waits until every call sent so far is answered or timeout has passed. Ok when every call got an
  // answer (an error answer included); ConnectionLost when the connection broke or time ran out.
  TBusOutcome Wait(std::chrono::microseconds timeout);

  // The answer to call index, or nothing when it was an error answer or never came.
  sd_bus_message* Reply(std::size_t index) const;

 private:
  struct TPendingCall;
  static int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error* error);

  TBusConnection& FConnection;
  std::vector<std::unique_ptr<TPendingCall>> FCalls;
  std::size_t FUnanswered = 0;
  bool FSendFailed = false;
};

}  // namespace zelkor
