// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MachineRoute.h"

#include <optional>
#include <string_view>

namespace zelkor {
namespace {

// Far beyond any host or user name; keeps what a backend is handed short.
constexpr std::size_t MaximumNamePartLength = 253;

bool IsAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Letters, digits, '.', '-' and '_', not starting with '-' (an option to ssh) or '.'. Covers DNS
// names, IPv4 addresses, ssh aliases and user names alike.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > MaximumNamePartLength || name.front() == '-' || name.front() == '.') return false;
  for (const char c : name) {
    if (!IsAsciiLetterOrDigit(c) && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

bool IsIpv4Address(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return false;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    int value = 0;
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + (text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    text.remove_prefix(digits);
  }
  return text.empty();
}

// Eight groups of one to four hexadecimal digits, "::" standing once for one or more groups of
// zeros, the last two groups possibly written as an IPv4 address. No zone.
bool IsIpv6Address(std::string_view text) {
  if (text.empty() || text.size() > 45) return false;
  int groups = 0;
  bool elided = false;
  if (text.substr(0, 2) == "::") {
    elided = true;
    text.remove_prefix(2);
  }
  while (!text.empty()) {
    const std::size_t colon = text.find(':');
    const std::string_view group = text.substr(0, colon);
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      if (!IsIpv4Address(group)) return false;
      groups += 2;
      break;
    }
    if (group.empty() || group.size() > 4) return false;
    for (const char c : group) {
      if (!IsHexDigit(c)) return false;
    }
    ++groups;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
    if (!text.empty() && text.front() == ':') {
      if (elided) return false;
      elided = true;
      text.remove_prefix(1);
    } else if (text.empty()) {
      return false;  // a lone trailing ':'
    }
  }
  return elided ? groups < 8 : groups == 8;
}

// The host as ssh takes it in "[user@]host", or nothing when it is of no accepted form.
std::optional<std::string> SshHostOf(std::string_view host, bool bracketsKept) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string_view address = host.substr(1, host.size() - 2);
    if (!IsIpv6Address(address)) return std::nullopt;
    return std::string(bracketsKept ? host : address);
  }
  if (IsPlainName(host)) return std::string(host);
  return std::nullopt;
}

bool IsPort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 || digits.front() == '0') return false;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

// "[user@]host", with "host[:port]" in the ssh:// form; the destination as ssh takes it.
std::optional<std::string> SshDestinationOf(std::string_view name, bool uri) {
  std::string destination;
  const std::string_view::size_type at = name.find('@');
  if (at != std::string_view::npos) {
    if (!IsPlainName(name.substr(0, at))) return std::nullopt;
    destination = std::string(name.substr(0, at + 1));
    name.remove_prefix(at + 1);
  }
  if (uri) {
    const std::string_view::size_type colon = name.rfind(':');
    const std::string_view::size_type bracket = name.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
      if (!IsPort(name.substr(colon + 1))) return std::nullopt;
      const std::optional<std::string> host = SshHostOf(name.substr(0, colon), true);
      if (!host) return std::nullopt;
      return destination + *host + std::string(name.substr(colon));
    }
  }
  const std::optional<std::string> host = SshHostOf(name, uri);
  if (!host) return std::nullopt;
  return destination + *host;
}

// "[user@]host" or "ssh://[user@]host[:port]" as an ssh host, or unreachable.
TMachineRoute SshRouteOf(std::string_view name) {
  constexpr std::string_view SshScheme = "ssh://";
  const bool uri = name.starts_with(SshScheme);
  const std::optional<std::string> destination = SshDestinationOf(uri ? name.substr(SshScheme.size()) : name, uri);
  if (!destination) return {};
  return {TMachineRouteKind::SshHost, uri ? std::string(SshScheme) + *destination : *destination};
}

TMachineRoute LinuxRouteOf(std::string_view name) {
  if (name.starts_with("\\\\")) {
    if (!IsPlainName(name.substr(2))) return {};
    return {TMachineRouteKind::WindowsMachine, std::string(name.substr(2))};
  }
  return SshRouteOf(name);
}

// Every name the system may know stays with its own manager, which gets the name as it stands; only
// the two forms no Windows machine can have ('@' is in no computer name) go to ssh.
TMachineRoute WindowsRouteOf(std::string_view name) {
  if (name.starts_with("ssh://") || name.find('@') != std::string_view::npos) return SshRouteOf(name);
  if (name.starts_with("\\\\")) name.remove_prefix(2);
  return {TMachineRouteKind::WindowsMachine, std::string(name)};
}

}  // namespace

TMachineRoute RouteToMachine(const std::string& machine, TMachineNaming naming) {
  if (machine.empty()) return {TMachineRouteKind::Local, {}};
  return naming == TMachineNaming::Windows ? WindowsRouteOf(machine) : LinuxRouteOf(machine);
}

}  // namespace zelkor
