#include "platform/systemd/BusConnectionPool.h"

#include <utility>

namespace zelkor {

TBusConnectionPool::TBusConnectionPool(TConnector connector, TClock clock)
    : FConnector(std::move(connector)), FClock(std::move(clock)) {}

std::shared_ptr<TBusConnection> TBusConnectionPool::Acquire(const std::string& machine) {
  const auto live = FConnections.find(machine);
  if (live != FConnections.end()) {
    if (live->second->IsUsable()) return live->second;
    // Handles still open on the failed connection keep it alive; their calls fail on their own.
    FConnections.erase(live);
  }

  const auto now = FClock();
  const auto unreachable = FUnreachableUntil.find(machine);
  if (unreachable != FUnreachableUntil.end()) {
    if (now < unreachable->second) return nullptr;
    FUnreachableUntil.erase(unreachable);
  }

  std::shared_ptr<TBusConnection> connection = FConnector(machine);
  if (!connection) {
    // Measured from the end of the failed attempt, so a slow timeout does not eat the pause.
    FUnreachableUntil[machine] = FClock() + UnreachableMemory;
    return nullptr;
  }
  FConnections[machine] = connection;
  return connection;
}

}  // namespace zelkor
