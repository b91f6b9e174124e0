// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What is read of one unit, whatever transport read it.

#include <optional>
#include <string>
#include <vector>

namespace zelkor {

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

// One unit as Manager.ListUnitsByNames lists it.
struct TListedUnitEntry {
  std::string Name;  // the unit's own name: an alias is listed under the name of its unit
  std::string LoadState;
  std::string ActiveState;
  std::string SubState;
  std::string JobType;  // empty when no job is queued
};

}  // namespace zelkor
