// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service units of a manager: those loaded now and those installed but not loaded, merged.

#include <string>
#include <vector>

#include "platform/systemd/BusConnection.h"

namespace zelkor {

// One row of the manager's ListUnits answer, as far as the listing needs it.
struct TLoadedUnit {
  std::string Name;
  std::string Description;
  std::string LoadState;
  std::string ActiveState;
  std::string SubState;
  std::string JobType;  // empty when no job is queued
};

// One row of the manager's ListUnitFiles answer.
struct TUnitFile {
  std::string Path;
  std::string State;
};

struct TServiceUnit {
  std::string Name;
  std::string Description;  // empty for a unit that is not loaded until it is asked for
  bool Loaded = false;
  std::string ActiveState;  // "inactive" for a unit that is not loaded
  std::string SubState;
  std::string JobType;

  friend bool operator==(const TServiceUnit&, const TServiceUnit&) = default;
};

// "name@.service": a template, which is no service of its own until it is instantiated.
bool IsTemplateUnitName(const std::string& name);

// Every service unit that is loaded or installed, each once: the loaded ones (those the manager only
// knows as missing, LoadState "not-found", are no service), then the installed unit files that are
// not loaded, without templates and without aliases (an alias is listed under the name it stands
// for). Ordered by unit name, byte by byte, which is stable from one listing to the next and is
// the order of a Windows manager's listing.
std::vector<TServiceUnit> MergeServiceUnits(const std::vector<TLoadedUnit>& loaded,
                                            const std::vector<TUnitFile>& files);

// Asks the manager for both lists (of service units only) and for the description of every installed unit that is not
// loaded (which loads it for the moment, as any question about a unit does), all sent before any
// answer is awaited. Within the bounds of ReplyLimits.h: at most MaximumListingUnitCalls
// descriptions are asked (the other units keep their names alone), and a reply beyond a bound drops
// the connection and gives ConnectionLost.
TBusOutcome FetchServiceUnits(TBusConnection& connection, std::vector<TServiceUnit>& units);

}  // namespace zelkor
