// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service units of a manager over sd-bus: those loaded now and those installed but not loaded,
// merged (ServiceUnitMerge.h).

#include <string>
#include <vector>

#include "platform/systemd/BusConnection.h"
#include "platform/systemd/ServiceUnitMerge.h"

namespace zelkor {

// Asks the manager for both lists (of service units only) and for the description of every installed unit that is not
// loaded (which loads it for the moment, as any question about a unit does), all sent before any
// answer is awaited. Within the bounds of ReplyLimits.h: at most MaximumListingUnitCalls
// descriptions are asked (the other units keep their names alone), and a reply beyond a bound drops
// the connection and gives ConnectionLost.
TBusOutcome FetchServiceUnits(TBusConnection& connection, std::vector<TServiceUnit>& units);

}  // namespace zelkor
