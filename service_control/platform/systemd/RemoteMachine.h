// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reaching the service manager of another machine: over ssh, running systemd-stdio-bridge there,
// as `systemctl --host` does.

#include <string>
#include <vector>

namespace zelkor {

// Seconds ssh may spend on reaching the machine before it gives up.
inline constexpr int RemoteConnectTimeoutSeconds = 5;

// Whether a machine name can be handed to ssh as a host at all. A name that starts with "-" (which
// ssh could take for an option), is empty, or holds a control character or white space is a machine
// that cannot be reached.
bool IsUsableRemoteMachineName(const std::string& machine);

// The command that connects to the machine's manager: ssh never prompts (a password prompt would
// hang the program, which asks from its user-interface thread), gives up after the connect timeout,
// and gets the name as one argument after "--", never as an option. argv[0] is "ssh", found on PATH.
std::vector<std::string> RemoteBridgeCommand(const std::string& machine);

}  // namespace zelkor
