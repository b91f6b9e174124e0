// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening a connection to a machine's service manager, verified before anyone uses it.

#include <memory>
#include <string>

#include "platform/systemd/BusConnection.h"

namespace zelkor {

// The local machine ("") is the system bus (DBUS_SYSTEM_BUS_ADDRESS when set); another name is that
// machine over ssh when RouteToMachine accepts it (RemoteMachine.h). Gives nothing for a name it
// refuses, when no ssh is found, and when the manager does not answer: an
// ssh-carried connection opens even when ssh fails, so one call to the manager proves the
// connection before it is handed out.
std::shared_ptr<TBusConnection> ConnectToServiceManager(const std::string& machine);

}  // namespace zelkor
