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

// One text property of the unit's object (interface systemd::UnitInterface unless given).
TBusOutcome ReadUnitText(TBusConnection& connection, const std::string& unitPath, const char* property,
                         std::string& value);

// The argument vector of the unit's first ExecStart entry; empty when it has none.
TBusOutcome ReadFirstExecStart(TBusConnection& connection, const std::string& unitPath,
                               std::vector<std::string>& argv);

// StartUnit or StopUnit with mode "replace". Marked as allowing interactive authorization, so
// polkit may ask the desktop user for a password; waits for that up to a bounded time.
TBusOutcome RequestUnitJob(TBusConnection& connection, const char* method, const std::string& unitName);

}  // namespace zelkor
