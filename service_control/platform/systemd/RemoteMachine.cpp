// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/RemoteMachine.h"

#include <arpa/inet.h>

#include <optional>
#include <string_view>

namespace zelkor {
namespace {

// Far beyond any host or user name; keeps what ssh is handed short.
constexpr std::size_t MaximumNamePartLength = 253;

bool IsAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Letters, digits, '.', '-' and '_', not starting with '-' (an option to ssh) or '.'. Covers DNS names,
// IPv4 addresses, ssh aliases and user names alike.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > MaximumNamePartLength || name.front() == '-' || name.front() == '.') return false;
  for (const char c : name) {
    if (!IsAsciiLetterOrDigit(c) && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

bool IsIpv6Address(std::string_view text) {
  if (text.empty() || text.size() > 45) return false;
  const std::string address(text);
  unsigned char bytes[16];
  return ::inet_pton(AF_INET6, address.c_str(), bytes) == 1;
}

// The host as ssh takes it, or nothing when it is of no accepted form.
std::optional<std::string> SshHostOf(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string_view address = host.substr(1, host.size() - 2);
    if (IsIpv6Address(address)) return std::string(address);
    return std::nullopt;
  }
  if (IsPlainName(host)) return std::string(host);
  return std::nullopt;
}

}  // namespace

TMachineRoute RouteToMachine(const std::string& machine) {
  if (machine.empty()) return {TMachineRouteKind::Local, {}};
  // "\\server" names a Windows machine, reached over its own protocol; no route here yet.
  if (machine.starts_with("\\\\")) return {};
  const std::string_view name = machine;
  const std::string_view::size_type at = name.find('@');
  std::string destination;
  if (at != std::string_view::npos) {
    const std::string_view user = name.substr(0, at);
    if (!IsPlainName(user)) return {};
    destination = std::string(user) + "@";
  }
  const std::optional<std::string> host = SshHostOf(at == std::string_view::npos ? name : name.substr(at + 1));
  if (!host) return {};
  return {TMachineRouteKind::Ssh, destination + *host};
}

std::vector<std::string> RemoteBridgeCommand(const std::string& sshDestination) {
  return {"ssh",
          "-a",
          "-xT",
          "-o",
          "ClearAllForwardings=yes",
          "-o",
          "PermitLocalCommand=no",
          "-o",
          "BatchMode=yes",
          "-o",
          "ConnectTimeout=" + std::to_string(RemoteConnectTimeoutSeconds),
          "--",
          sshDestination,
          "systemd-stdio-bridge"};
}

}  // namespace zelkor
