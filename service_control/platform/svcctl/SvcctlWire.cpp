// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/svcctl/SvcctlWire.h"

namespace zelkor::svcctl {
namespace {

// Two 4-byte name offsets followed by a SERVICE_STATUS of seven 4-byte fields: 8 + 28 bytes.
constexpr std::size_t RecordBytes = 36;

// Encodes one code point in one to four bytes. For example, U+00E9 becomes 0xC3 (0xC0 | 0xE9 >> 6)
// and then 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& text, char32_t point) {
  if (point < 0x80) {
    text += static_cast<char>(point);
  } else if (point < 0x800) {
    text += static_cast<char>(0xC0 | (point >> 6));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    text += static_cast<char>(0xE0 | (point >> 12));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (point >> 18));
    text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// Little-endian, assembled byte by byte, so the offset needs no alignment.
std::uint32_t ReadU32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The zero-terminated UTF-16LE text at offset, or nothing when it does not end inside the buffer
// within MaxNameUnits units.
std::optional<std::string> ReadName(const std::uint8_t* buffer, std::size_t size, std::uint32_t offset) {
  // The names are UTF-16 units counted from the buffer's start, so an odd offset cannot be one.
  if (offset >= size || offset % 2 != 0) return std::nullopt;
  std::u16string units;
  for (std::size_t at = offset; at + 1 < size; at += 2) {
    const char16_t unit = static_cast<char16_t>(buffer[at] | buffer[at + 1] << 8);
    if (unit == 0) return Utf8OfUtf16(units);
    // Checked before the unit is appended, so a name of 256 units is read and a 257th unit fails.
    if (units.size() == MaxNameUnits) return std::nullopt;
    units += unit;
  }
  return std::nullopt;
}

}  // namespace

std::string Utf8OfUtf16(const std::u16string_view units) {
  std::string text;
  text.reserve(units.size());
  for (std::size_t at = 0; at < units.size(); ++at) {
    const char16_t unit = units[at];
    if (unit >= 0xD800 && unit < 0xDC00 && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
        units[at + 1] < 0xE000) {
      // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      AppendUtf8(text, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[at + 1] - 0xDC00));
      ++at;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      AppendUtf8(text, 0xFFFD);
    } else {
      AppendUtf8(text, unit);
    }
  }
  return text;
}

std::optional<std::vector<TEnumEntry>> ReadEnumBuffer(const std::uint8_t* buffer, std::size_t size,
                                                      std::uint32_t count, std::size_t& bytesLeft) {
  // Dividing instead of multiplying keeps a huge count from overflowing. For example, a 100-byte
  // buffer holds at most 2 records.
  if (count > size / RecordBytes) return std::nullopt;
  std::vector<TEnumEntry> entries;
  entries.reserve(count);
  for (std::uint32_t index = 0; index < count; ++index) {
    const std::uint8_t* record = buffer + index * RecordBytes;
    std::optional<std::string> name = ReadName(buffer, size, ReadU32(record));
    std::optional<std::string> display = ReadName(buffer, size, ReadU32(record + 4));
    if (!name || !display || name->empty()) return std::nullopt;
    // Each entry costs its fixed size plus the names' UTF-8 bytes; the budget is lowered only for
    // entries that fit.
    const std::size_t bytes = EntryBytes + name->size() + display->size();
    if (bytes > bytesLeft) return std::nullopt;
    bytesLeft -= bytes;
    entries.push_back({std::move(*name), std::move(*display)});
  }
  return entries;
}

std::optional<std::vector<TEnumEntry>> ReadEnumBuffer(const std::uint8_t* buffer, std::size_t size,
                                                      std::uint32_t count) {
  // A single reply gets the whole listing's budget.
  std::size_t bytesLeft = MaxListingBytes;
  return ReadEnumBuffer(buffer, size, count, bytesLeft);
}

}  // namespace zelkor::svcctl
