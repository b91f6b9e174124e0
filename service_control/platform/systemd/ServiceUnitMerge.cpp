// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/ServiceUnitMerge.h"

#include <map>
#include <utility>

#include "platform/systemd/ReplyBounds.h"
#include "platform/systemd/UnitNames.h"
#include "platform/systemd/UnitState.h"

namespace zelkor {
namespace {

// "/usr/lib/systemd/system/ssh.service" gives "ssh.service"; a path with no slash is returned
// whole.
std::string BaseName(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Any state other than sc::StateStopped counts as active, so a starting or stopping unit falls
// under sc::StateActive.
bool StateMatchesMask(std::uint32_t state, std::uint32_t stateMask) {
  const bool active = state != sc::StateStopped;
  return active ? (stateMask & sc::StateActive) != 0 : (stateMask & sc::StateInactive) != 0;
}

}  // namespace

std::vector<TServiceUnit> MergeServiceUnits(const std::vector<TLoadedUnit>& loaded,
                                            const std::vector<TUnitFile>& files) {
  std::map<std::string, TServiceUnit> byName;
  for (const TLoadedUnit& unit : loaded) {
    // try_emplace keeps the first entry of a name; loaded units go in first, so their row wins
    // over a unit file of the same name.
    if (!IsServiceUnitName(unit.Name) || IsTemplateUnitName(unit.Name) || unit.LoadState == "not-found") continue;
    byName.try_emplace(unit.Name,
                       TServiceUnit{unit.Name, unit.Description, true, unit.ActiveState, unit.SubState, unit.JobType});
  }
  for (const TUnitFile& file : files) {
    const std::string name = BaseName(file.Path);
    if (!IsServiceUnitName(name) || IsTemplateUnitName(name) || file.State == "alias") continue;
    // A unit file becomes a row only when no loaded unit holds the name, with the states of a
    // stopped unit and no description.
    byName.try_emplace(name, TServiceUnit{name, "", false, "inactive", "dead", ""});
  }
  std::vector<TServiceUnit> units;
  units.reserve(byName.size());
  // Moving out of the map yields the units in its key order, by name.
  for (auto& [name, unit] : byName) units.push_back(std::move(unit));
  return units;
}

std::vector<std::size_t> UnitsToDescribe(const std::vector<TServiceUnit>& units) {
  std::vector<std::size_t> asked;
  // The loop stops at the cap, so the unloaded units asked are the first MaximumListingUnitCalls
  // in listing order.
  for (std::size_t index = 0; index < units.size() && asked.size() < MaximumListingUnitCalls; ++index) {
    if (!units[index].Loaded) asked.push_back(index);
  }
  return asked;
}

std::vector<TEnumEntry> EnumEntriesOf(const std::vector<TServiceUnit>& units, std::uint32_t stateMask) {
  std::vector<TEnumEntry> entries;
  for (const TServiceUnit& unit : units) {
    if (!StateMatchesMask(ServiceStateOfUnit(unit.ActiveState, unit.SubState, unit.JobType), stateMask)) continue;
    // The name stands in for a description that is empty, whether never asked or never answered.
    entries.push_back({unit.Name, unit.Description.empty() ? unit.Name : unit.Description});
  }
  return entries;
}

}  // namespace zelkor
