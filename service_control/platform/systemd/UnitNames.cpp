// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/UnitNames.h"

#include "platform/systemd/SystemdNames.h"

namespace zelkor {
namespace {

// Only unaccented ASCII letters count: any byte with the high bit set, read as a signed or
// unsigned char, falls outside both ranges and gets escaped.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string UnitObjectPath(const std::string& unitName) {
  // For example "a-b.service" becomes "a_2db_2eservice" after the prefix, and "1x" becomes "_31x",
  // since a digit is kept only after the first byte.
  static constexpr char Hex[] = "0123456789abcdef";
  std::string path = std::string(systemd::UnitPathPrefix) + '/';
  if (unitName.empty()) return path + '_';
  for (std::size_t index = 0; index < unitName.size(); ++index) {
    const char c = unitName[index];
    if (IsAsciiLetter(c) || (index > 0 && IsAsciiDigit(c))) {
      path += c;
      continue;
    }
    // Going through unsigned char keeps a byte at or above 0x80 from shifting to a negative index
    // into Hex.
    const auto byte = static_cast<unsigned char>(c);
    path += '_';
    path += Hex[byte >> 4];
    path += Hex[byte & 0xF];
  }
  return path;
}

bool IsTemplateUnitName(const std::string& name) {
  const std::string::size_type at = name.find('@');
  return at != std::string::npos && at + 1 < name.size() && name[at + 1] == '.';
}

bool IsServiceUnitName(const std::string& name) { return name.ends_with(systemd::ServiceSuffix); }

bool IsServiceKeyName(const std::string& name) {
  // The suffix length is the sizeof minus its terminating NUL, so ".service" alone is rejected and
  // "a.service" is the shortest name that passes.
  return IsServiceUnitName(name) && name.size() > sizeof(systemd::ServiceSuffix) - 1;
}

bool IsListableServiceName(const std::string& name) { return IsServiceKeyName(name) && !IsTemplateUnitName(name); }

}  // namespace zelkor
