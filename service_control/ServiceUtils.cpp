// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceUtils.h"

#include <optional>

#include "MachineBackoff.h"
#include "platform/ServiceManager.h"

namespace zelkor {
namespace {

// Closes a manager or service handle on every path out of an operation.
class TScopedScHandle {
 public:
  TScopedScHandle(TServiceManager& manager, ScHandle handle) : FManager(manager), FHandle(handle) {}
  ~TScopedScHandle() {
    if (FHandle != NoScHandle) FManager.Close(FHandle);
  }
  TScopedScHandle(const TScopedScHandle&) = delete;
  TScopedScHandle& operator=(const TScopedScHandle&) = delete;

  explicit operator bool() const { return FHandle != NoScHandle; }
  ScHandle Get() const { return FHandle; }

 private:
  TServiceManager& FManager;
  ScHandle FHandle;
};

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

// Every state operation asks for no more access than it needs, so that a user without the right to
// start or stop services still reads their true state.
bool RunStateOperation(const std::string& machine, const std::string& serviceName,
                       std::uint32_t testedState, std::uint32_t serviceAccess, TStateRequest request) {
  TServiceManager& platform = CurrentServiceManager();
  const TAttempt attempt = request == TStateRequest::None ? TAttempt::OnSchedule : TAttempt::Explicit;
  const TScopedScHandle manager(
      platform, OpenManagerOf(platform, machine, NullWhenEmpty(machine), sc::ManagerConnect, attempt));
  if (!manager) return false;
  const TScopedScHandle service(platform, platform.OpenServiceHandle(manager.Get(), serviceName, serviceAccess));
  if (!service) return false;

  const std::optional<std::uint32_t> state = platform.QueryCurrentState(service.Get());
  if (!state || *state != testedState) return false;
  // The request's own outcome is not ours to report: the next state reading shows it.
  switch (request) {
    case TStateRequest::None:
      break;
    case TStateRequest::Start:
      platform.RequestStart(service.Get());
      break;
    case TStateRequest::Stop:
      platform.RequestControl(service.Get(), sc::ControlStop);
      break;
  }
  return true;
}

}  // namespace

bool IsServiceRunning(const std::string& machine, const std::string& serviceName) {
  return RunStateOperation(machine, serviceName, sc::StateRunning, sc::ServiceQueryStatus, TStateRequest::None);
}

bool StartStoppedService(const std::string& machine, const std::string& serviceName) {
  return RunStateOperation(machine, serviceName, sc::StateStopped, sc::ServiceQueryStatus | sc::ServiceStart,
                           TStateRequest::Start);
}

bool StopRunningService(const std::string& machine, const std::string& serviceName) {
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
  const TScopedScHandle service(platform,
                                platform.OpenServiceHandle(manager.Get(), serviceName, sc::ServiceQueryConfig));
  if (!service) return {};

  // Size probe first; its failure for want of a buffer is the normal case. A probe that reports no
  // size leads to a second call with no room, which fails and leaves the path empty.
  std::uint32_t bytesNeeded = 0;
  std::string binaryPathName;
  platform.QueryConfig(service.Get(), 0, bytesNeeded, binaryPathName);
  std::uint32_t secondBytesNeeded = 0;
  binaryPathName.clear();
  if (!platform.QueryConfig(service.Get(), bytesNeeded, secondBytesNeeded, binaryPathName)) return {};
  return binaryPathName;
}

void ClearListObjects(TEntryList& entries) {
  const int count = entries.Count();
  for (int index = 0; index < count; ++index) {
    entries.ReplaceObject(index, nullptr);  // the displaced object is freed here
  }
}

}  // namespace zelkor
