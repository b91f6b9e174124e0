// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One watched service: where it lives, its key name, the text it is shown under, and its running
// state answered from a cache that is trusted for 30 seconds.

#include <cstdint>
#include <optional>
#include <string>

#include "Clock.h"
#include "platform/ManagerTrouble.h"

namespace zelkor {

// Also the index of the state picture and the overall state of all watched services.
enum TServiceStatus : std::uint8_t {
  ssUnknown = 0,  // asking raised a failure, or never asked
  ssActive = 1,   // the manager reported the service running
  ssStopped = 2,  // every other answer, unreachable machines and pending or paused states included
};

// How long a state read is trusted.
inline constexpr std::int64_t DefaultStateCacheSeconds = 30;
// Only the end-to-end tests' build: a shorter trust, so that a change shows at the next of their
// shorter periodic checks. Set before any record is read.
void SetStateCacheSeconds(std::int64_t seconds);

// While one lives (on this thread), every record's ServiceStatus answers from its cache however old
// the cache is, and asks nothing: a refresh that shows pushed changes costs no question to any
// manager, and a record whose cache ran out waits for the tick that asks it.
class TCachedStatesOnly {
 public:
  TCachedStatesOnly();
  ~TCachedStatesOnly();
  TCachedStatesOnly(const TCachedStatesOnly&) = delete;
  TCachedStatesOnly& operator=(const TCachedStatesOnly&) = delete;

 private:
  bool FOuter;
};

class TService {
 public:
  const std::string& ServiceName() const { return FServiceName; }
  const std::string& ServiceDescription() const { return FServiceDescription; }
  const std::string& Machine() const { return FMachine; }

  // Setters return the record so that a new one is filled in one chained expression. None of them
  // touches the cached state.
  TService& SetServiceDescription(const std::string& Value);
  TService& SetServiceName(const std::string& Value);
  TService& SetMachine(const std::string& Value);

  // The running state: from the cache while it is less than 30 seconds old (or TCachedStatesOnly
  // lives), else asked anew.
  TServiceStatus ServiceStatus();
  // Whether the next ServiceStatus reading asks the manager.
  bool StatusIsStale() const;
  // An answer to the state question asked for this record along with others (a refresh gathers
  // them), stamped with the moment the refresh began: the batch is one round trip, so the answer is
  // no older than that, and the refresh 30 seconds later finds it due however long this one took.
  void TakeRunningAnswer(bool running, TDateTime askedAt);
  // A change its manager told as it happened: an answer like a gathered one, stamped when it came.
  // True when the record held another state (or none).
  bool TakePushedAnswer(bool running, TDateTime at);
  // The cached state no longer holds (the user has just signed in to its machine): the next
  // reading asks.
  void ForgetStatus() { FVerificationTime = 0; }
  // The executable path, asked of the manager on every reading.
  std::string ExeName() const;

  // Pass the user's request on and make the next state reading ask at once. Give the manager's
  // refusal of the request, when it refused (ServiceUtils.h).
  std::optional<TManagerTrouble> Start();
  std::optional<TManagerTrouble> Stop();

 private:
  std::string FServiceDescription;
  std::string FServiceName;
  std::string FMachine;
  TServiceStatus FStatus = ssUnknown;
  TDateTime FVerificationTime = 0;  // zero: never asked, or invalidated
};

}  // namespace zelkor
