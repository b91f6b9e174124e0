// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service units of a manager, from its two lists: the units loaded now and the unit files
// installed, merged into one listing, whatever transport brought the lists.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ServiceManager.h"
#include "platform/systemd/UnitNames.h"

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

// Every service unit that is loaded or installed, each once: the loaded ones (those the manager only
// knows as missing, LoadState "not-found", are no service), then the installed unit files that are
// not loaded, without templates and without aliases (an alias is listed under the name it stands
// for). Ordered by unit name, byte by byte, which is stable from one listing to the next and is
// the order of a Windows manager's listing.
std::vector<TServiceUnit> MergeServiceUnits(const std::vector<TLoadedUnit>& loaded,
                                            const std::vector<TUnitFile>& files);

// The units of a merged listing whose description is asked of the manager, in order: those not
// loaded (a loaded unit's came with the listing), at most MaximumListingUnitCalls of them (the
// others keep their names alone).
std::vector<std::size_t> UnitsToDescribe(const std::vector<TServiceUnit>& units);

// A listing as an enumeration gives it: the units whose state falls under the state mask
// (sc::StateActive, sc::StateInactive), each under its description, or its name when it has none.
std::vector<TEnumEntry> EnumEntriesOf(const std::vector<TServiceUnit>& units, std::uint32_t stateMask);

}  // namespace zelkor
