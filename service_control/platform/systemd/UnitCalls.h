// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calls this backend makes about one unit, on a live connection.

#include <optional>
#include <string>
#include <vector>

#include "platform/systemd/BusConnection.h"

namespace zelkor {

// The unit's object path, computed as systemd names its objects; the manager loads an installed
// unit that is not loaded yet when its object is first asked about.
std::optional<std::string> UnitObjectPath(const std::string& unitName);

// What can be read of a unit in one go.
enum TUnitFact : unsigned {
  UnitLoadState = 1,
  UnitActiveState = 2,  // ActiveState, SubState and the type of a queued job
  UnitExecStart = 4,    // the argument vector of the first ExecStart entry
};

struct TUnitReading {
  std::optional<std::string> LoadState;
  std::optional<std::string> ActiveState;
  std::optional<std::string> SubState;
  std::string JobType;  // empty when no job is queued
  std::optional<std::vector<std::string>> ExecStart;  // empty vector: the unit has none
};

// Reads the facts asked for (a set of TUnitFact), all sent before any answer is awaited, so they
// cost one round trip: the load and activation states as one snapshot from ListUnitsByNames (a
// manager without that method is asked property by property, at the cost of more round trips). A
// fact the manager would not give stays empty; Ok only when every fact asked for was given.
TBusOutcome ReadUnit(TBusConnection& connection, const std::string& unitName, const std::string& unitPath,
                     unsigned facts, TUnitReading& reading);

// One unit as Manager.ListUnitsByNames lists it.
struct TListedUnitEntry {
  std::string Name;  // the unit's own name: an alias is listed under the name of its unit
  std::string LoadState;
  std::string ActiveState;
  std::string SubState;
  std::string JobType;  // empty when no job is queued
};

// The call of Manager.ListUnitsByNames for these names; nothing when it cannot be made.
TSdBusMessagePtr NewListUnitsByNamesCall(TBusConnection& connection, const std::vector<std::string>& names);
// The entries of its answer, in the manager's order; nothing when there is none or it is malformed.
std::optional<std::vector<TListedUnitEntry>> ParseListedUnits(sd_bus_message* reply);

// The first command of an answer to Properties.Get of ExecStart; an empty vector when the unit has
// none, nothing when the answer is malformed.
std::optional<std::vector<std::string>> FirstCommandOf(sd_bus_message* reply);

// StartUnit or StopUnit with mode "replace". Marked as allowing interactive authorization, so
// polkit may ask the desktop user for a password; waits for that up to 90 s, where every other
// call gives up after BusCallTimeout.
TBusOutcome RequestUnitJob(TBusConnection& connection, const char* method, const std::string& unitName);

}  // namespace zelkor
