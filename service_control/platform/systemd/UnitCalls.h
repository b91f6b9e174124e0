// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calls this backend makes about one unit, on a live connection.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/systemd/BusConnection.h"
#include "platform/systemd/ReplyLimits.h"
#include "platform/systemd/UnitFacts.h"

namespace zelkor {

// Reads the facts asked for (a set of TUnitFact), all sent before any answer is awaited, so they
// cost one round trip: the load and activation states as one snapshot from ListUnitsByNames (a
// manager without that method is asked property by property, at the cost of more round trips). A
// fact the manager would not give stays empty; Ok only when every fact asked for was given. An
// answer beyond the bounds of ReplyLimits.h (a text, a listing or a command line) drops the
// connection and gives ConnectionLost.
TBusOutcome ReadUnit(TBusConnection& connection, const std::string& unitName, const std::string& unitPath,
                     unsigned facts, TUnitReading& reading);

// The call of Manager.ListUnitsByNames for these names; nothing when it cannot be made.
TSdBusMessagePtr NewListUnitsByNamesCall(TBusConnection& connection, const std::vector<std::string>& names);
// The entries of its answer, in the manager's order: Read, Malformed (no answer, or not a listing)
// or TooLong (a text or the number of entries beyond ReplyLimits.h: the caller drops the connection).
// Entries is empty unless Read.
TReplyText ParseListedUnits(sd_bus_message* reply, std::vector<TListedUnitEntry>& entries);

// The first command of an answer to Properties.Get of ExecStart (an empty vector when the unit has
// none), when its arguments and the blanks between them take at most MaximumCommandLineBytes:
// Read, Malformed (argv then empty) or TooLong.
TReplyText FirstCommandOf(sd_bus_message* reply, std::optional<std::vector<std::string>>& argv);

// StartUnit or StopUnit with mode "replace". Marked as allowing interactive authorization, so
// polkit may ask the desktop user for a password; waits for that up to JobRequestTimeout, where
// every other call gives up after BusCallTimeout.
TBusOutcome RequestUnitJob(TBusConnection& connection, const char* method, const std::string& unitName);

}  // namespace zelkor
