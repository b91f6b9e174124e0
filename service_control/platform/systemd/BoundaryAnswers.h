// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How what systemd says of a unit reads as the answers of the service-manager boundary, whatever
// transport carried it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ManagerTrouble.h"
#include "platform/systemd/UnitFacts.h"

namespace zelkor {

// The facts (TUnitFact) a service handle reads when it is opened with this access mask: the load
// state always (a unit without a unit file is no service), its state for a status query, its
// command line for a configuration query. D-Bus has no open-time access check: the mask is only a
// hint of what the caller will ask.
unsigned FactsForAccess(std::uint32_t access);

// The manager makes up a unit for any valid name it is asked about; one without a unit file reads
// this load state and is no service.
bool IsUnknownUnit(std::string_view loadState);

// The service state of a reading that holds the unit's activation states; nothing when it does not.
std::optional<std::uint32_t> ServiceStateOf(const TUnitReading& reading);

// Bytes a configuration buffer needs for this binary path (QUERY_SERVICE_CONFIGW of 64-bit Windows
// and the path in UTF-16, which never needs more code units than the UTF-8 text has bytes).
std::uint32_t ConfigBytesNeeded(const std::string& binaryPath);

// Why the manager answered a start or stop with this error: polkit's or the bus's "no" is the
// account's want of the right; anything else is the manager's own reason, in its words.
TManagerTrouble JobRefusalTrouble(const std::string& errorName, const std::string& errorMessage);

}  // namespace zelkor
