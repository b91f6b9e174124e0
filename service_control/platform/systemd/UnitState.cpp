#include "platform/systemd/UnitState.h"

#include "platform/ServiceManager.h"

namespace zelkor {

std::uint32_t ServiceStateOfUnit(std::string_view activeState, std::string_view subState) {
  if (activeState == "active" || activeState == "reloading") return sc::StateRunning;
  if (activeState == "activating") return subState == "auto-restart" ? sc::StateStopped : sc::StateStartPending;
  if (activeState == "deactivating") return sc::StateStopPending;
  return sc::StateStopped;
}

bool SubStateMatters(std::string_view activeState) { return activeState == "activating"; }

}  // namespace zelkor
