// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One live connection per machine, reused by every operation: opening a connection to a remote
// machine costs an ssh handshake, which would freeze the program for seconds at every refresh.
//
// A machine that cannot be reached is not remembered here: the service-control operations above
// every backend pause such a machine themselves (MachineBackoff.h), and a listing the user asks for
// must really try it, however recently it failed.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/systemd/BusConnection.h"

namespace zelkor {

class TBusConnectionPool {
 public:
  // Opens and verifies a connection to a machine's manager; nothing when it cannot be reached.
  using TConnector = std::function<std::shared_ptr<TBusConnection>(const std::string& machine)>;

  explicit TBusConnectionPool(TConnector connector);

  // The machine's live connection; a new one when there is none or the last one failed. Nothing
  // when the machine cannot be reached.
  std::shared_ptr<TBusConnection> Acquire(const std::string& machine);
  // The machine's live connection, or nothing: never connects.
  std::shared_ptr<TBusConnection> Live(const std::string& machine);
  // Takes a connection made and verified elsewhere as the machine's live one.
  void Adopt(const std::string& machine, std::shared_ptr<TBusConnection> connection);

 private:
  TConnector FConnector;
  std::map<std::string, std::shared_ptr<TBusConnection>> FConnections;
};

}  // namespace zelkor
