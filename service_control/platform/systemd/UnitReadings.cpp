// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/UnitReadings.h"

#include <cerrno>
#include <map>
#include <utility>

#include "platform/ScopedScHandle.h"
#include "platform/SingleReadings.h"
#include "platform/systemd/ExecPath.h"
#include "platform/systemd/ServiceUnitListing.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitCalls.h"
#include "platform/systemd/UnitState.h"

namespace zelkor {
namespace {

// The names a batch asks about; any other is left to the single readings, which find no service.
bool IsListableServiceName(const std::string& name) {
  return name.ends_with(systemd::ServiceSuffix) && name.size() > sizeof(systemd::ServiceSuffix) - 1 &&
         !IsTemplateUnitName(name);
}

}  // namespace

TUnitReadings::TUnitReadings(TServiceManager& manager, std::optional<std::string> machine,
                             std::shared_ptr<TBusConnection> connection, TReadingRequest request)
    : FManager(manager), FMachine(std::move(machine)), FConnection(std::move(connection)), FRequest(std::move(request)) {
  std::map<std::string, std::size_t> listedAt;
  const auto entryOf = [&](const std::string& name) -> std::optional<std::size_t> {
    if (!IsListableServiceName(name)) return std::nullopt;
    const auto [found, added] = listedAt.try_emplace(name, FListedNames.size());
    if (added) FListedNames.push_back(name);
    return found->second;
  };
  for (const std::string& name : FRequest.StateNames) FStateEntries.push_back(entryOf(name));
  // A path is read only of a unit the manager knows: its load state comes from the same listing.
  for (const std::string& name : FRequest.PathNames) FPathEntries.push_back(entryOf(name));

  FDeadline = std::chrono::steady_clock::now() + BusCallTimeout;
  FBatch = std::make_unique<TBusCallBatch>(*FConnection);
  if (!FListedNames.empty()) {
    FListCall = FBatch->Send(NewListUnitsByNamesCall(*FConnection, FListedNames));
    ++FCallCount;
  }
  for (std::size_t index = 0; index < FRequest.PathNames.size(); ++index) {
    const std::optional<std::string> path =
        FPathEntries[index] ? UnitObjectPath(FRequest.PathNames[index]) : std::nullopt;
    if (!path) {
      FExecCalls.emplace_back();
      continue;
    }
    FExecCalls.push_back(FBatch->SendGetProperty(path->c_str(), systemd::ServiceInterface, "ExecStart"));
    ++FCallCount;
  }
}

TUnitReadings::~TUnitReadings() = default;

bool TUnitReadings::Advance() {
  if (!FOutcome) FOutcome = FBatch->Progress();
  return FOutcome.has_value();
}

// The listing answers its names in the order asked, one entry each, under the unit's own name (an
// alias answers as the unit it stands for). Should an entry be missing, the rest are found by name,
// and a name not found is left to the single readings.
std::optional<std::vector<std::optional<TUnitReadings::TListedUnit>>> TUnitReadings::ListedUnits() const {
  std::vector<std::optional<TListedUnit>> units(FListedNames.size());
  if (!FListCall) return units;
  std::vector<TListedUnitEntry> entries;
  const TReplyText listed = ParseListedUnits(FBatch->Reply(*FListCall), entries);
  if (listed == TReplyText::TooLong) return std::nullopt;
  const auto unitOf = [](const TListedUnitEntry& entry) {
    return TListedUnit{entry.LoadState, ServiceStateOfUnit(entry.ActiveState, entry.SubState, entry.JobType)};
  };
  if (entries.size() == FListedNames.size()) {
    for (std::size_t index = 0; index < units.size(); ++index) units[index] = unitOf(entries[index]);
    return units;
  }
  std::map<std::string, const TListedUnitEntry*> byName;
  for (const TListedUnitEntry& entry : entries) byName.emplace(entry.Name, &entry);
  for (std::size_t index = 0; index < units.size(); ++index) {
    const auto found = byName.find(FListedNames[index]);
    if (found != byName.end()) units[index] = unitOf(*found->second);
  }
  return units;
}

TReadingAnswer TUnitReadings::Answer() {
  TReadingAnswer answer;
  answer.Reached = true;
  answer.States.resize(FRequest.StateNames.size());
  answer.Paths.resize(FRequest.PathNames.size());
  // A connection that broke or stopped answering gives no answer at all, as the single readings on
  // it would; the next refresh connects afresh.
  if (!FOutcome) FOutcome = FConnection->ClassifyFailure(-ETIMEDOUT);
  if (*FOutcome == TBusOutcome::ConnectionLost) return answer;

  // A reply beyond the bounds of ReplyLimits.h is no answer: the connection is dropped.
  const std::optional<std::vector<std::optional<TListedUnit>>> listed = ListedUnits();
  if (!listed) {
    FConnection->Drop();
    return answer;
  }
  const std::vector<std::optional<TListedUnit>>& units = *listed;
  // The single readings of what is left over share one manager handle, opened when first needed.
  std::optional<TScopedScHandle> singles;
  const auto singleManager = [&]() -> ScHandle {
    if (!singles) singles.emplace(FManager, FManager.OpenManager(FMachine, sc::ManagerConnect));
    return singles->Get();
  };

  for (std::size_t index = 0; index < FRequest.StateNames.size(); ++index) {
    const std::optional<std::size_t> entry = FStateEntries[index];
    if (entry && units[*entry]) {
      // The manager makes up a unit for any valid name it is asked about; one without a unit file
      // reads "not-found" and is no service.
      if (units[*entry]->LoadState != "not-found") answer.States[index] = units[*entry]->State;
      continue;
    }
    if (singleManager() != NoScHandle) answer.States[index] = ReadCurrentState(FManager, singles->Get(), FRequest.StateNames[index]);
  }
  for (std::size_t index = 0; index < FRequest.PathNames.size(); ++index) {
    const std::optional<std::size_t> entry = FPathEntries[index];
    if (entry && units[*entry]) {
      if (units[*entry]->LoadState == "not-found") continue;
      std::optional<std::vector<std::string>> command;
      const TReplyText read =
          FExecCalls[index] ? FirstCommandOf(FBatch->Reply(*FExecCalls[index]), command) : TReplyText::Malformed;
      if (read == TReplyText::TooLong) {
        FConnection->Drop();
        TReadingAnswer answer;
        answer.Reached = true;
        answer.States.resize(FRequest.StateNames.size());
        answer.Paths.resize(FRequest.PathNames.size());
        return answer;
      }
      if (command) {
        answer.Paths[index] = FormatExecPath(*command);
        continue;
      }
    }
    if (singleManager() != NoScHandle) answer.Paths[index] = ReadExePath(FManager, singles->Get(), FRequest.PathNames[index]);
  }
  return answer;
}

}  // namespace zelkor
