// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reaching the service manager of a machine: this machine's own over the system bus, another one over
// ssh, running systemd-stdio-bridge there, as `systemctl --host` does.

#include <string>
#include <vector>

namespace zelkor {

// Seconds ssh may spend on reaching the machine before it gives up.
inline constexpr int RemoteConnectTimeoutSeconds = 5;

enum class TMachineRouteKind {
  Local,        // the empty name: this machine
  Ssh,          // a name of the strict host syntax below
  Unreachable,  // anything else; names that start with two backslashes are kept for Windows machines
};

struct TMachineRoute {
  TMachineRouteKind Kind = TMachineRouteKind::Unreachable;
  std::string SshDestination;  // for Ssh: the name as ssh takes it (an IPv6 address without brackets)
};

// The one place that decides from a machine's name how its manager is reached. The list of watched
// services (which someone else may have written) names the machines, so only a name of a strict
// syntax reaches ssh at all: "[user@]host", where user is letters, digits, '.', '-' and '_', and host
// is a DNS name, an IPv4 address or an ssh alias (letters, digits, '.', '-' and '_'; never starting
// with '-' or '.'), or an IPv6 address in brackets. Blanks, quotes, "$;|()" and the like never do.
TMachineRoute RouteToMachine(const std::string& machine);

// The command that connects to the manager of an Ssh destination: ssh never prompts (a password
// prompt would hang the program, which asks from its user-interface thread), gives up after the
// connect timeout, forwards nothing (no agent, no X11, no ports: the bridge needs none), runs no local
// command, and gets the destination as one argument after "--", never as an option. argv[0] is "ssh";
// the program itself is looked up by SshProgramPath.
std::vector<std::string> RemoteBridgeCommand(const std::string& sshDestination);

}  // namespace zelkor
