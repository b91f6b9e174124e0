// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/UnitState.h"

#include "platform/ServiceManager.h"

namespace zelkor {
namespace {

// These job types make a stopped unit read start pending. Any other type, the empty one included,
// leaves it stopped.
bool IsStartJob(std::string_view jobType) {
  return jobType == "start" || jobType == "restart" || jobType == "try-restart" || jobType == "reload-or-start";
}

}  // namespace

std::uint32_t ServiceStateOfUnit(std::string_view activeState, std::string_view subState,
                                 std::string_view jobType) {
  if (activeState == "active" || activeState == "reloading") {
    // A stop job is the only one that changes how an active unit reads: with a restart or reload
    // job, it still reads running.
    return jobType == "stop" ? sc::StateStopPending : sc::StateRunning;
  }
  if (activeState == "activating") return subState == "auto-restart" ? sc::StateStopped : sc::StateStartPending;
  if (activeState == "deactivating") return sc::StateStopPending;
  // Inactive, failed and unknown states end here. For example, "inactive" with a queued "restart"
  // job reads start pending.
  return IsStartJob(jobType) ? sc::StateStartPending : sc::StateStopped;
}

}  // namespace zelkor
