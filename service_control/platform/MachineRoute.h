// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place that decides, from the form of a machine's name alone, how its service manager is
// reached. The list of watched services names the machines, and someone else may have written it:
// only a name of a strict form reaches a backend at all, so blanks, quotes, "$;|()" and the like
// never reach ssh or any other program. A new kind of machine is a new form here and a new kind.

#include <string>

namespace zelkor {

enum class TMachineRouteKind {
  Local,           // "": this machine
  WindowsMachine,  // a Windows machine's manager over its own protocol
  SshHost,         // a Linux machine's systemd reached over ssh, of the forms below
  Unreachable,     // a name that reaches no backend
};

// The two systems read names differently, and the same services.xml must mean the same machines on
// both wherever it can.
//   Linux:   "\\server" is a Windows machine; "[user@]host" and "ssh://[user@]host[:port]" are ssh
//            hosts; any other name is unreachable.
//   Windows: "ssh://[user@]host[:port]" and "user@host" are ssh hosts (a name with '@' or the ssh://
//            scheme that is not of their strict form is unreachable: it cannot be a Windows machine);
//            every other name is a Windows machine, "server" and "\\server" the same one.
enum class TMachineNaming { Linux, Windows };

#ifdef _WIN32
inline constexpr TMachineNaming ThisSystemsNaming = TMachineNaming::Windows;
#else
inline constexpr TMachineNaming ThisSystemsNaming = TMachineNaming::Linux;
#endif

struct TMachineRoute {
  TMachineRouteKind Kind = TMachineRouteKind::Unreachable;
  std::string Address;  // SshHost: the destination as ssh takes it; WindowsMachine: the server name
                        // without its leading "\\"
};

// An ssh host is "[user@]host" or "ssh://[user@]host[:port]". The user is letters, digits, '.', '-'
// and '_'; the host a DNS name, an IPv4 address or an ssh alias (letters, digits, '.', '-' and '_',
// never starting with '-' or '.'), or an IPv6 address in brackets; a port is 1 to 65535. ssh gets
// "[user@]host" with an IPv6 address unbracketed, and the ssh:// form as it stands.
TMachineRoute RouteToMachine(const std::string& machine, TMachineNaming naming = ThisSystemsNaming);

}  // namespace zelkor
