// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What this program takes from a Windows machine's replies, read with bounds: a reply comes from
// the network and may be malformed or hostile, so nothing in it is trusted to point inside its own
// buffer, to end its text, or to be of a sane size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ServiceManager.h"

namespace zelkor::svcctl {

// The most this program takes: a service's key and display names are at most 256 characters on
// Windows; a binary path, a command line, at most 32767. A longer one is a malformed reply.
inline constexpr std::size_t MaxNameUnits = 256;
inline constexpr std::size_t MaxPathBytes = 4 * 32767;
// The largest buffers the protocol carries: an enumeration's and a configuration's.
inline constexpr std::uint32_t MaxEnumBuffer = 0x40000;
inline constexpr std::uint32_t MaxConfigBuffer = 8192;
// The most services one listing takes, over every page of the wire (far above any real machine).
inline constexpr std::size_t MaxListedServices = 65536;
// The most memory one listing takes once read, over every page: its names' UTF-8 bytes and
// EntryBytes for each entry. The wire alone does not bound it, since every record of a page may
// point at the same long name.
inline constexpr std::size_t MaxListingBytes = std::size_t{16} << 20;
inline constexpr std::size_t EntryBytes = sizeof(TEnumEntry);

// The UTF-8 text of UTF-16LE code units; a lone surrogate becomes U+FFFD.
std::string Utf8OfUtf16(const std::u16string_view units);

// The entries of one EnumServicesStatusW answer: `count` fixed 36-byte records (the offsets of the
// key and display names from the buffer's start, then a SERVICE_STATUS) followed by zero-terminated
// UTF-16LE names. Nothing when the count does not fit the buffer, an offset points outside it, a
// name does not end inside it or is longer than MaxNameUnits, or a key name is empty; and nothing
// when the entries read take more than bytesLeft (counted as MaxListingBytes counts them), which
// is lowered by what they take.
std::optional<std::vector<TEnumEntry>> ReadEnumBuffer(const std::uint8_t* buffer, std::size_t size,
                                                      std::uint32_t count, std::size_t& bytesLeft);
// The same for a listing of one answer.
std::optional<std::vector<TEnumEntry>> ReadEnumBuffer(const std::uint8_t* buffer, std::size_t size,
                                                      std::uint32_t count);

}  // namespace zelkor::svcctl
