// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/BusConnectionPool.h"

#include <utility>

namespace zelkor {

TBusConnectionPool::TBusConnectionPool(TConnector connector) : FConnector(std::move(connector)) {}

std::shared_ptr<TBusConnection> TBusConnectionPool::Live(const std::string& machine) {
  const auto live = FConnections.find(machine);
  if (live == FConnections.end()) return nullptr;
  if (live->second->IsUsable()) return live->second;
  // Handles still open on the failed connection keep it alive; their calls fail on their own.
  FConnections.erase(live);
  return nullptr;
}

void TBusConnectionPool::Adopt(const std::string& machine, std::shared_ptr<TBusConnection> connection) {
  FConnections[machine] = std::move(connection);
}

std::shared_ptr<TBusConnection> TBusConnectionPool::Acquire(const std::string& machine) {
  if (std::shared_ptr<TBusConnection> live = Live(machine)) return live;

  std::shared_ptr<TBusConnection> connection = FConnector(machine);
  if (!connection) return nullptr;
  FConnections[machine] = connection;
  return connection;
}

}  // namespace zelkor
