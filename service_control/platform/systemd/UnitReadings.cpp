// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/UnitReadings.h"

#include <cerrno>
#include <utility>

#include "platform/ScopedScHandle.h"
#include "platform/SingleReadings.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitCalls.h"
#include "platform/systemd/SingleReaders.h"
#include "platform/systemd/UnitNames.h"

namespace zelkor {

TUnitReadings::TUnitReadings(TServiceManager& manager, std::optional<std::string> machine,
                             std::shared_ptr<TBusConnection> connection, TReadingRequest request)
    : FManager(manager), FMachine(std::move(machine)), FConnection(std::move(connection)), FPlan(std::move(request)) {
  FDeadline = std::chrono::steady_clock::now() + BusCallTimeout;
  FBatch = std::make_unique<TBusCallBatch>(*FConnection);
  if (!FPlan.ListedNames().empty()) {
    FListCall = FBatch->Send(NewListUnitsByNamesCall(*FConnection, FPlan.ListedNames()));
    ++FCallCount;
  }
  const std::vector<std::string>& pathNames = FPlan.Request().PathNames;
  for (std::size_t index = 0; index < pathNames.size(); ++index) {
    if (!FPlan.ReadsCommandOf(index)) {
      FExecCalls.emplace_back();
      continue;
    }
    const std::string path = UnitObjectPath(pathNames[index]);
    FExecCalls.push_back(FBatch->SendGetProperty(path.c_str(), systemd::ServiceInterface, "ExecStart"));
    ++FCallCount;
  }
}

TUnitReadings::~TUnitReadings() = default;

bool TUnitReadings::Advance() {
  if (!FOutcome) FOutcome = FBatch->Progress();
  return FOutcome.has_value();
}

TReadingAnswer TUnitReadings::Answer() {
  // A connection that broke or stopped answering gives no answer at all, as the single readings on
  // it would; the next refresh connects afresh.
  if (!FOutcome) FOutcome = FConnection->ClassifyFailure(-ETIMEDOUT);
  if (*FOutcome == TBusOutcome::ConnectionLost) return FPlan.NothingRead();

  // A reply beyond the bounds of ReplyLimits.h is no answer: the connection is dropped.
  std::vector<TListedUnitEntry> listing;
  if (FListCall && ParseListedUnits(FBatch->Reply(*FListCall), listing) == TReplyText::TooLong) {
    FConnection->Drop();
    return FPlan.NothingRead();
  }
  // The single readings of what is left over share one manager handle, opened when first needed.
  std::optional<TScopedScHandle> singles;
  const TReadingPlan::TSingleReaders readers = SingleReadersOn(FManager, FMachine, singles);
  const auto command = [&](std::size_t index, std::optional<std::vector<std::string>>& argv) {
    return FExecCalls[index] ? FirstCommandOf(FBatch->Reply(*FExecCalls[index]), argv) : TReplyText::Malformed;
  };
  std::optional<TReadingAnswer> answer = FPlan.Answer(listing, command, readers);
  if (!answer) {
    FConnection->Drop();
    return FPlan.NothingRead();
  }
  return std::move(*answer);
}

}  // namespace zelkor
