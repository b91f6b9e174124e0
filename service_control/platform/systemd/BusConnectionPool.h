#pragma once
// One live connection per machine, reused by every operation: opening a connection to a remote
// machine costs an ssh handshake, which would freeze the program for seconds at every refresh.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/systemd/BusConnection.h"

namespace zelkor {

class TBusConnectionPool {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  // Opens and verifies a connection to a machine's manager; nothing when it cannot be reached.
  using TConnector = std::function<std::shared_ptr<TBusConnection>(const std::string& machine)>;

  // How long a machine that could not be reached is not tried again: a dead host then costs one
  // connection timeout per refresh, not one per row and operation.
  static constexpr std::chrono::seconds UnreachableMemory{10};

  TBusConnectionPool(TConnector connector, TClock clock);

  // The machine's live connection; a new one when there is none or the last one failed. Nothing
  // when the machine cannot be reached now or could not be within the last UnreachableMemory.
  std::shared_ptr<TBusConnection> Acquire(const std::string& machine);

 private:
  TConnector FConnector;
  TClock FClock;
  std::map<std::string, std::shared_ptr<TBusConnection>> FConnections;
  std::map<std::string, std::chrono::steady_clock::time_point> FUnreachableUntil;
};

}  // namespace zelkor
