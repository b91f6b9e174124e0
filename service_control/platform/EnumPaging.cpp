// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/EnumPaging.h"

#include <cstddef>

namespace zelkor {
namespace {

constexpr std::uint32_t FixedEntryBytes = 48;

// UTF-16 code units the UTF-8 text needs: one per code point, two for code points above U+FFFF
// (4-byte sequences). Malformed bytes count one unit each, as a replacement character would.
std::uint32_t Utf16Units(const std::string& utf8) {
  std::uint32_t units = 0;
  for (unsigned char byte : utf8) {
    if ((byte & 0xC0) != 0x80) units += (byte >= 0xF0) ? 2 : 1;
  }
  return units;
}

}  // namespace

std::uint32_t EnumEntryFootprint(const TEnumEntry& entry) {
  return FixedEntryBytes + 2 * (Utf16Units(entry.ServiceName) + 1) + 2 * (Utf16Units(entry.DisplayName) + 1);
}

TEnumPage CutEnumPage(const std::vector<TEnumEntry>& allEntries, std::uint32_t bufferSize,
                      std::uint32_t resumeHandle) {
  TEnumPage page;
  std::size_t index = resumeHandle;
  std::uint64_t used = 0;
  while (index < allEntries.size()) {
    const std::uint32_t cost = EnumEntryFootprint(allEntries[index]);
    if (used + cost > bufferSize) break;
    used += cost;
    page.Entries.push_back(allEntries[index]);
    ++index;
  }
  if (index < allEntries.size()) {
    page.MoreData = true;
    page.ResumeHandle = static_cast<std::uint32_t>(index);
  }
  return page;
}

}  // namespace zelkor
