// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A refresh's questions about the services of one machine, answered in about one round trip over
// sd-bus: the calls of ReadingPlan.h, all sent before any answer is awaited. Whatever the batch
// cannot answer is then read the way a single question reads it, through the manager's own
// operations.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ServiceManager.h"
#include "platform/systemd/BusCallBatch.h"
#include "platform/systemd/BusConnection.h"
#include "platform/systemd/ReadingPlan.h"

namespace zelkor {

class TUnitReadings {
 public:
  // Sends the questions on the machine's connection, which must be set up. The manager reads what
  // the batch leaves unanswered, on the same machine.
  TUnitReadings(TServiceManager& manager, std::optional<std::string> machine,
                std::shared_ptr<TBusConnection> connection, TReadingRequest request);
  ~TUnitReadings();
  TUnitReadings(const TUnitReadings&) = delete;
  TUnitReadings& operator=(const TUnitReadings&) = delete;

  // Takes in what has come, without waiting; true once every answer is in or the connection failed.
  bool Advance();
  // Until when the answers may be waited for.
  std::chrono::steady_clock::time_point Deadline() const { return FDeadline; }
  // The answer, once Advance said it is done or the deadline passed (then nothing is answered and
  // the connection counts as failed).
  TReadingAnswer Answer();

  // How many calls the batch sent (for measurements).
  std::size_t CallCount() const { return FCallCount; }

 private:
  TServiceManager& FManager;
  std::optional<std::string> FMachine;
  std::shared_ptr<TBusConnection> FConnection;
  TReadingPlan FPlan;
  std::vector<std::optional<std::size_t>> FExecCalls;  // per path name
  std::optional<std::size_t> FListCall;
  std::unique_ptr<TBusCallBatch> FBatch;
  std::optional<TBusOutcome> FOutcome;
  std::chrono::steady_clock::time_point FDeadline;
  std::size_t FCallCount = 0;
};

}  // namespace zelkor
