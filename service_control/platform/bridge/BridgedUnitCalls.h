// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calls the systemd backend makes about units (UnitCalls.h, ServiceUnitListing.h), over a
// bridged connection: the same calls, read into the same structs, under the same bounds. An answer
// beyond a bound drops the connection and gives ConnectionLost.

#include <string>
#include <vector>

#include "platform/bridge/BridgedConnection.h"
#include "platform/systemd/ServiceUnitMerge.h"
#include "platform/systemd/UnitFacts.h"

namespace zelkor {

// Reads the facts asked for (a set of TUnitFact), all sent before any answer is awaited: the load
// and activation states as one snapshot from ListUnitsByNames, the command line from ExecStart. A
// fact the manager would not give stays empty; Ok only when every fact asked for was given.
TDBusOutcome ReadBridgedUnit(TBridgedConnection& connection, const std::string& unitName, const std::string& unitPath,
                             unsigned facts, TUnitReading& reading);

// Every service unit that is loaded or installed (MergeServiceUnits), with the descriptions of
// those not loaded (UnitsToDescribe), each list sent before any answer is awaited.
TDBusOutcome FetchBridgedServiceUnits(TBridgedConnection& connection, std::vector<TServiceUnit>& units);

// StartUnit or StopUnit, waiting up to JobRequestTimeout for polkit to ask the user. A refusal or
// a lost connection is noted (ManagerTrouble.h).
TDBusOutcome RequestBridgedUnitJob(TBridgedConnection& connection, const char* method, const std::string& unitName);

}  // namespace zelkor
