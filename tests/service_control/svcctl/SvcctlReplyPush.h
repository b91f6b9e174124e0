// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replies of a stand-in Windows server, encoded by Samba's own NDR code as a server sends them: for
// the tests that feed them to the backend's decoding.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/svcctl/SambaHeaders.h"

namespace zelkor::testing {

// An EnumServicesStatusW buffer: the fixed 36-byte records (a running service each), then the
// names; when shareNames, every record points at the first entry's names.
std::vector<std::uint8_t> EnumBuffer(const std::vector<std::pair<std::u16string, std::u16string>>& entries,
                                     bool shareNames = false);

// The bytes of an EnumServicesStatusW answer carrying buffer (padded to, or claimed at, wireLength).
std::vector<std::uint8_t> EnumReply(std::vector<std::uint8_t> buffer, std::uint32_t wireLength, std::uint32_t returned,
                                    std::optional<std::uint32_t> resume, WERROR result);

}  // namespace zelkor::testing
