// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening a connection to a machine's service manager, verified before anyone uses it.

#include <memory>
#include <string>

#include "platform/systemd/BusConnection.h"
#include "platform/systemd/RemoteMachine.h"

namespace zelkor {

// The local machine ("") is the system bus (DBUS_SYSTEM_BUS_ADDRESS when set); another name is that
// machine over ssh when RouteToMachine accepts it (RemoteMachine.h). Gives nothing for a name it
// refuses, when no ssh is found, and when the manager does not answer: an
// ssh-carried connection opens even when ssh fails, so one call to the manager proves the
// connection before it is handed out.
std::shared_ptr<TBusConnection> ConnectToServiceManager(const std::string& machine);

// The call that proves a new connection once it is set up: the manager's Ping.
TSdBusMessagePtr NewManagerPing(TBusConnection& connection);

// The same in two steps, so that several machines can be connecting at once: the first starts the
// connection (for a remote machine it starts ssh, which then works on its own) and gives nothing only
// when it cannot even start; the second waits for the connection to be set up and the manager to
// answer, and tells whether it did. Between the two, nothing may be sent before sd_bus_is_ready
// says the connection is set up.
std::shared_ptr<TBusConnection> StartConnectingToServiceManager(const std::string& machine);
bool FinishConnecting(TBusConnection& connection);

}  // namespace zelkor
