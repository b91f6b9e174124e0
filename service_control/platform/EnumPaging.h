// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paging for backends whose manager has no byte buffers of its own: they cut their full service list
// into the pages EnumServicesStatusW would give for the same buffer size, so the caller's paging
// loop behaves the same on every platform.

#include <cstdint>
#include <vector>

#include "platform/ServiceManager.h"

namespace zelkor {

// Bytes one entry takes in an EnumServicesStatusW buffer of 64-bit Windows: the fixed
// ENUM_SERVICE_STATUSW record (two pointers and a SERVICE_STATUS, padded to 48 bytes) and both names
// as zero-terminated UTF-16 text.
std::uint32_t EnumEntryFootprint(const TEnumEntry& entry);

// The page of allEntries that starts at resumeHandle (an index) and fits bufferSize bytes.
TEnumPage CutEnumPage(const std::vector<TEnumEntry>& allEntries, std::uint32_t bufferSize,
                      std::uint32_t resumeHandle);

}  // namespace zelkor
