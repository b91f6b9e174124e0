// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/ReadingPlan.h"

#include <map>
#include <utility>

#include "platform/systemd/BoundaryAnswers.h"
#include "platform/systemd/ExecPath.h"
#include "platform/systemd/UnitNames.h"
#include "platform/systemd/UnitState.h"

namespace zelkor {

// Every requested name gets an index into FListedNames, or nothing when it is not listable. A
// repeated name shares one entry. For example, states {a, b} and paths {b, c} give listed names
// {a, b, c}, state entries {0, 1} and path entries {1, 2}.
TReadingPlan::TReadingPlan(TReadingRequest request) : FRequest(std::move(request)) {
  std::map<std::string, std::size_t> listedAt;
  const auto entryOf = [&](const std::string& name) -> std::optional<std::size_t> {
    if (!IsListableServiceName(name)) return std::nullopt;
    const auto [found, added] = listedAt.try_emplace(name, FListedNames.size());
    if (added) FListedNames.push_back(name);
    return found->second;
  };
  for (const std::string& name : FRequest.StateNames) FStateEntries.push_back(entryOf(name));
  for (const std::string& name : FRequest.PathNames) FPathEntries.push_back(entryOf(name));
}

// The listing answers its names in the order asked, one entry each, under the unit's own name (an
// alias answers as the unit it stands for). Should an entry be missing, the rest are found by name,
// and a name not found is left to the single readings.
std::vector<std::optional<TReadingPlan::TListedUnit>> TReadingPlan::Match(
    const std::vector<TListedUnitEntry>& listing) const {
  // Indexed like FListedNames. An entry stays empty when the listing had nothing for that name.
  std::vector<std::optional<TListedUnit>> units(FListedNames.size());
  const auto unitOf = [](const TListedUnitEntry& entry) {
    return TListedUnit{entry.LoadState, ServiceStateOfUnit(entry.ActiveState, entry.SubState, entry.JobType)};
  };
  // An entry count equal to the names asked is taken to match position by position. That way an
  // alias answered under its unit's name still lines up.
  if (listing.size() == FListedNames.size()) {
    for (std::size_t index = 0; index < units.size(); ++index) units[index] = unitOf(listing[index]);
    return units;
  }
  std::map<std::string, const TListedUnitEntry*> byName;
  // emplace keeps the first entry when the listing repeats a name.
  for (const TListedUnitEntry& entry : listing) byName.emplace(entry.Name, &entry);
  for (std::size_t index = 0; index < units.size(); ++index) {
    const auto found = byName.find(FListedNames[index]);
    if (found != byName.end()) units[index] = unitOf(*found->second);
  }
  return units;
}

// The starting answer is Reached, with every state and path sized to the request and left at its
// default value.
TReadingAnswer TReadingPlan::NothingRead() const {
  TReadingAnswer answer;
  answer.Reached = true;
  answer.States.resize(FRequest.StateNames.size());
  answer.Paths.resize(FRequest.PathNames.size());
  return answer;
}

std::optional<TReadingAnswer> TReadingPlan::Answer(const std::vector<TListedUnitEntry>& listing,
                                                   const TCommandReader& command,
                                                   const TSingleReaders& singles) const {
  TReadingAnswer answer = NothingRead();
  const std::vector<std::optional<TListedUnit>> units = Match(listing);
  for (std::size_t index = 0; index < FRequest.StateNames.size(); ++index) {
    const std::optional<std::size_t> entry = FStateEntries[index];
    if (entry && units[*entry]) {
      // A unit the manager does not know keeps its default state and is not read singly.
      if (!IsUnknownUnit(units[*entry]->LoadState)) answer.States[index] = units[*entry]->State;
      continue;
    }
    // A name that is not listable, or that is missing from the listing, is read on its own.
    answer.States[index] = singles.State(FRequest.StateNames[index]);
  }
  for (std::size_t index = 0; index < FRequest.PathNames.size(); ++index) {
    const std::optional<std::size_t> entry = FPathEntries[index];
    if (entry && units[*entry]) {
      if (IsUnknownUnit(units[*entry]->LoadState)) continue;
      std::optional<std::vector<std::string>> argv;
      // Reads the command line of path index. TooLong gives up the whole answer, so nothing is
      // returned.
      const TReplyText read = command(index, argv);
      if (read == TReplyText::TooLong) return std::nullopt;
      // Any other result, or a Read that gave no arguments, falls through to the single reading.
      if (read == TReplyText::Read && argv) {
        answer.Paths[index] = FormatExecPath(*argv);
        continue;
      }
    }
    answer.Paths[index] = singles.Path(FRequest.PathNames[index]);
  }
  return answer;
}

}  // namespace zelkor
