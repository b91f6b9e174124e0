// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work on several connections waited on together, on one thread: while the caller waits for one
// machine's answers, the connections of the other machines are set up, send their calls and take
// in their answers too, so their round trips overlap instead of following one another.

#include <chrono>
#include <vector>

#include "platform/systemd/SdBus.h"

namespace zelkor {

// A piece of work on one connection that advances without ever blocking.
class TBusWork {
 public:
  virtual ~TBusWork() = default;
  // Advances as far as it can without waiting; true once it has nothing left to wait for.
  virtual bool Advance() = 0;
  // Until when the work may be waited on.
  virtual std::chrono::steady_clock::time_point Deadline() const = 0;
  virtual sd_bus* Bus() const = 0;
};

// The work under way on one manager's connections. Each work adds itself for its lifetime.
class TBusWorks {
 public:
  void Add(TBusWork& work);
  void Remove(TBusWork& work);

  // Advances every work under way, waiting on all their connections at once, until target has
  // nothing left to wait for (true) or its deadline has passed (false).
  bool AdvanceUntilDone(TBusWork& target);

 private:
  std::vector<TBusWork*> FWorks;
};

}  // namespace zelkor
