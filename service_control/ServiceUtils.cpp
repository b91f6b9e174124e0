// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceUtils.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "MachineBackoff.h"
#include "platform/ScopedScHandle.h"
#include "platform/ServiceManager.h"
#include "platform/SingleReadings.h"

namespace zelkor {
namespace {

enum class TStateRequest { None, Start, Stop };

// Whether an operation keeps to a machine's back-off: the readings a refresh makes do; what the
// user asks for (a listing, a start or a stop) tries at once, whatever the pause.
enum class TAttempt { OnSchedule, Explicit };

// Opens the machine's manager unless the machine is pausing after failed attempts, and records
// how the attempt ended. A pausing machine gives no handle, exactly as an unreachable one does.
ScHandle OpenManagerOf(TServiceManager& platform, const std::string& machine,
                       const std::optional<std::string>& passedName, std::uint32_t access, TAttempt attempt) {
  TMachineBackoff& backoff = CurrentMachineBackoff();
  if (attempt == TAttempt::OnSchedule && !backoff.MayTry(machine)) return NoScHandle;
  const ScHandle handle = platform.OpenManager(passedName, access);
  if (handle == NoScHandle) {
    backoff.Failed(machine);
  } else {
    backoff.Answered(machine);
  }
  return handle;
}

// The state operations pass no machine name at all for the local machine.
std::optional<std::string> NullWhenEmpty(const std::string& machine) {
  if (machine.empty()) return std::nullopt;
  return machine;
}

// Only what the manager said of the request itself is a refusal; a machine that did not answer, or
// a request that took long, is not.
std::optional<TManagerTrouble> RefusalOf(std::optional<TManagerTrouble> trouble) {
  if (!trouble || (trouble->Kind != TTroubleKind::AccessDenied && trouble->Kind != TTroubleKind::Refused))
    return std::nullopt;
  return trouble;
}

// Every state operation asks for no more access than it needs, so that a user without the right to
// start or stop services still reads their true state.
TRequestAnswer RunStateOperation(const std::string& machine, const std::string& serviceName,
                                 std::uint32_t testedState, std::uint32_t serviceAccess, TStateRequest request) {
  TServiceManager& platform = CurrentServiceManager();
  const TAttempt attempt = request == TStateRequest::None ? TAttempt::OnSchedule : TAttempt::Explicit;
  TakeManagerTrouble();
  const TScopedScHandle manager(
      platform, OpenManagerOf(platform, machine, NullWhenEmpty(machine), sc::ManagerConnect, attempt));
  if (!manager) return {};
  TakeManagerTrouble();
  const TScopedScHandle service(platform, platform.OpenServiceHandle(manager.Get(), serviceName, serviceAccess));
  if (!service) {
    // A service that may be read but not started or stopped refuses the request already here; it is
    // told only when the request would have been made, the service being in the state it expects.
    std::optional<TManagerTrouble> refusal = RefusalOf(TakeManagerTrouble());
    if (request == TStateRequest::None || !refusal) return {};
    const TScopedScHandle reading(platform,
                                  platform.OpenServiceHandle(manager.Get(), serviceName, sc::ServiceQueryStatus));
    if (!reading || platform.QueryCurrentState(reading.Get()) != testedState) return {};
    return {false, std::move(refusal)};
  }

  const std::optional<std::uint32_t> state = platform.QueryCurrentState(service.Get());
  if (!state || *state != testedState) return {};
  TakeManagerTrouble();
  // Whether it then takes effect the next state reading shows; only a refusal is told now.
  bool sent = true;
  switch (request) {
    case TStateRequest::None:
      break;
    case TStateRequest::Start:
      sent = platform.RequestStart(service.Get());
      break;
    case TStateRequest::Stop:
      sent = platform.RequestControl(service.Get(), sc::ControlStop);
      break;
  }
  return {true, sent ? std::nullopt : RefusalOf(TakeManagerTrouble())};
}

}  // namespace

bool IsServiceRunning(const std::string& machine, const std::string& serviceName) {
  return RunStateOperation(machine, serviceName, sc::StateRunning, sc::ServiceQueryStatus, TStateRequest::None).Made;
}

bool StartStoppedService(const std::string& machine, const std::string& serviceName) {
  return RequestServiceStart(machine, serviceName).Made;
}

bool StopRunningService(const std::string& machine, const std::string& serviceName) {
  return RequestServiceStop(machine, serviceName).Made;
}

TRequestAnswer RequestServiceStart(const std::string& machine, const std::string& serviceName) {
  return RunStateOperation(machine, serviceName, sc::StateStopped, sc::ServiceQueryStatus | sc::ServiceStart,
                           TStateRequest::Start);
}

TRequestAnswer RequestServiceStop(const std::string& machine, const std::string& serviceName) {
  return RunStateOperation(machine, serviceName, sc::StateRunning, sc::ServiceQueryStatus | sc::ServiceStop,
                           TStateRequest::Stop);
}

bool ListServices(const std::string& machine, std::uint32_t serviceType, std::uint32_t serviceState,
                  TEntryList& entries) {
  TServiceManager& platform = CurrentServiceManager();
  const TScopedScHandle manager(platform, OpenManagerOf(platform, machine, machine,
                                                       sc::ManagerConnect | sc::ManagerEnumerateService,
                                                       TAttempt::Explicit));
  if (!manager) return false;

  // A machine with more services than one buffer holds is listed page by page. A page that brings
  // nothing new, or a resume position that does not move (some managers never advance it), ends the
  // listing, so it always ends.
  std::uint32_t resumeHandle = 0;
  for (;;) {
    const std::optional<TEnumPage> page =
        platform.Enumerate(manager.Get(), serviceType, serviceState, sc::EnumBufferSize, resumeHandle);
    if (!page) break;
    for (const TEnumEntry& entry : page->Entries) {
      entries.Append(entry.DisplayName, std::make_unique<TString>(entry.ServiceName));
    }
    if (!page->MoreData || page->Entries.empty() || page->ResumeHandle == resumeHandle) break;
    resumeHandle = page->ResumeHandle;
  }
  return true;
}

std::string QueryServiceExePath(const std::string& machine, const std::string& serviceName) {
  TServiceManager& platform = CurrentServiceManager();
  const TScopedScHandle manager(
      platform, OpenManagerOf(platform, machine, machine, sc::ManagerConnect, TAttempt::OnSchedule));
  if (!manager) return {};
  return ReadExePath(platform, manager.Get(), serviceName);
}

namespace {

// One machine's part of a gather: which questions went into its batch, and the batch under way.
struct TMachineBatch {
  std::string Machine;
  TReadingRequest Request;
  std::vector<std::size_t> StateQuestions;  // indices of the questions, in the request's order
  std::vector<std::size_t> PathQuestions;
  std::unique_ptr<TPendingReadings> Pending;
};

// What a machine that cannot be reached, or is pausing, gives: the single readings' own answers.
void AnswerAsUnreachable(const TMachineBatch& batch, std::vector<TGatheredReading>& answers,
                         const std::optional<TManagerTrouble>& trouble) {
  for (const std::size_t index : batch.StateQuestions) {
    answers[index].Running = false;
    if (trouble)
      answers[index].Unread = trouble;
    else
      answers[index].Held = true;
  }
  for (const std::size_t index : batch.PathQuestions) answers[index].ExePath = std::string();
}

void TakeAnswer(const TMachineBatch& batch, const TReadingAnswer& answer, std::vector<TGatheredReading>& answers) {
  // A backend that answered fewer entries than asked leaves those unanswered, never misplaced.
  for (std::size_t entry = 0; entry < batch.StateQuestions.size() && entry < answer.States.size(); ++entry) {
    answers[batch.StateQuestions[entry]].Running = answer.States[entry] == sc::StateRunning;
    if (!answer.States[entry] && entry < answer.StateTroubles.size())
      answers[batch.StateQuestions[entry]].Unread = answer.StateTroubles[entry];
  }
  for (std::size_t entry = 0; entry < batch.PathQuestions.size() && entry < answer.Paths.size(); ++entry) {
    answers[batch.PathQuestions[entry]].ExePath = answer.Paths[entry];
  }
}

}  // namespace

std::vector<TGatheredReading> GatherReadings(const std::vector<TReadingQuestion>& questions) {
  std::vector<TGatheredReading> answers(questions.size());
  std::vector<TMachineBatch> batches;
  std::map<std::string, std::size_t> batchOfMachine;
  for (std::size_t index = 0; index < questions.size(); ++index) {
    const TReadingQuestion& question = questions[index];
    if (!question.State && !question.Path) continue;
    const auto [found, added] = batchOfMachine.try_emplace(question.Machine, batches.size());
    if (added) batches.push_back({question.Machine, {}, {}, {}, nullptr});
    TMachineBatch& batch = batches[found->second];
    if (question.State) {
      batch.Request.StateNames.push_back(question.ServiceName);
      batch.StateQuestions.push_back(index);
    }
    if (question.Path) {
      batch.Request.PathNames.push_back(question.ServiceName);
      batch.PathQuestions.push_back(index);
    }
  }

  TServiceManager& platform = CurrentServiceManager();
  TMachineBackoff& backoff = CurrentMachineBackoff();
  for (TMachineBatch& batch : batches) {
    if (!backoff.MayTry(batch.Machine)) {
      AnswerAsUnreachable(batch, answers, std::nullopt);
      continue;
    }
    try {
      batch.Pending = platform.BeginReadings(NullWhenEmpty(batch.Machine), batch.Request);
    } catch (...) {
      // Left to the single readings, like a batch that raised while it was waited on.
    }
  }
  for (TMachineBatch& batch : batches) {
    if (!batch.Pending) continue;
    TReadingAnswer answer;
    try {
      answer = std::exchange(batch.Pending, nullptr)->Finish();
    } catch (...) {
      continue;
    }
    if (!answer.Reached) {
      backoff.Failed(batch.Machine);
      AnswerAsUnreachable(batch, answers, answer.Trouble.value_or(TManagerTrouble{}));
      continue;
    }
    backoff.Answered(batch.Machine);
    TakeAnswer(batch, answer, answers);
  }
  return answers;
}

void WatchServiceChanges(const std::vector<TWatchedService>& services) {
  CurrentServiceManager().WatchServices(services);
}

std::vector<TPushDescriptor> ServiceChangeDescriptors() { return CurrentServiceManager().PushDescriptors(); }

std::vector<TPushedChange> TakeServiceChanges() {
  std::vector<TPushedChange> changes;
  for (TPushedState& pushed : CurrentServiceManager().TakePushedStates()) {
    changes.push_back({std::move(pushed.Machine), std::move(pushed.ServiceName), pushed.State == sc::StateRunning});
  }
  return changes;
}

void ClearListObjects(TEntryList& entries) {
  const int count = entries.Count();
  for (int index = 0; index < count; ++index) {
    entries.ReplaceObject(index, nullptr);  // the displaced object is freed here
  }
}

}  // namespace zelkor
