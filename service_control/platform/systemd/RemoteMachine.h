// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reaching the service manager of another machine over ssh, running systemd-stdio-bridge there, as
// `systemctl --host` does. Which names go to ssh is decided by RouteToMachine (platform/MachineRoute.h).

#include <string>
#include <vector>

namespace zelkor {

// Seconds ssh may spend on reaching the machine before it gives up.
inline constexpr int RemoteConnectTimeoutSeconds = 5;

// The command that connects to the manager of an ssh destination: ssh never prompts (a password
// prompt would hang the program, which asks from its user-interface thread), gives up after the
// connect timeout, forwards nothing (no agent, no X11, no ports: the bridge needs none), runs no local
// command, and gets the destination as one argument after "--", never as an option. argv[0] is "ssh";
// the program itself is looked up by SshProgramPath. With a log file, ssh writes its own messages
// there instead of to the program's error output, so that its last words can be told to the user.
std::vector<std::string> RemoteBridgeCommand(const std::string& sshDestination, const std::string& logFile = {});

}  // namespace zelkor
