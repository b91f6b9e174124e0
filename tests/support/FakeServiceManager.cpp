// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeServiceManager.h"

#include <algorithm>
#include <utility>

#include "platform/EnumPaging.h"

namespace zelkor::testing {

// The call is logged before OnEveryCall runs, so a hook that inspects Calls already sees the call
// that triggered it.
void TFakeServiceManager::Record(TRecordedCall call) {
  Calls.push_back(std::move(call));
  if (OnEveryCall) OnEveryCall();
}

// Adding a name twice to one machine lists it twice in Enumerate, because EnumerationOrder grows
// each time while Services keeps one entry holding the latest values. An empty display name falls
// back to the service name.
TFakeService& TFakeServiceManager::AddService(const std::string& machine, const std::string& name,
                                              std::uint32_t state, const std::string& displayName,
                                              const std::string& binaryPath) {
  TFakeMachine& target = Machines[machine];
  target.EnumerationOrder.push_back(name);
  TFakeService& service = target.Services[name];
  service.State = state;
  service.DisplayName = displayName.empty() ? name : displayName;
  service.BinaryPath = binaryPath;
  return service;
}

ScHandle TFakeServiceManager::OpenManager(const std::optional<std::string>& machine, std::uint32_t access) {
  Record({"OpenManager", machine, {}, access});
  // A call without a machine looks up the machine stored under the empty name.
  const auto found = Machines.find(machine.value_or(""));
  if (found == Machines.end()) return NoScHandle;
  // Any requested bit outside GrantedManagerAccess refuses the open. For example, access 0x5
  // against granted 0x1 leaves 0x4, so the call returns NoScHandle and notes OpenTrouble if one is
  // set.
  if ((access & ~found->second.GrantedManagerAccess) != 0) {
    if (const auto& trouble = found->second.OpenTrouble)
      NoteManagerTrouble(trouble->Kind, trouble->Detail, trouble->Status);
    return NoScHandle;
  }
  // Manager and service handles come from one counter, so no two open handles share a value.
  const ScHandle handle = FNextHandle++;
  FOpen[handle] = {found->first, {}, access};
  return handle;
}

ScHandle TFakeServiceManager::OpenServiceHandle(ScHandle manager, const std::string& serviceName,
                                                std::uint32_t access) {
  Record({"OpenService", std::nullopt, serviceName, access});
  const auto owner = FOpen.find(manager);
  // A service handle passed where a manager is expected is refused, because its entry names a
  // service.
  if (owner == FOpen.end() || !owner->second.Service.empty()) return NoScHandle;
  TFakeMachine& machine = Machines[owner->second.Machine];
  const auto found = machine.Services.find(serviceName);
  // An unknown service fails without noting any trouble, unlike a denied access.
  if (found == machine.Services.end()) return NoScHandle;
  if ((access & ~found->second.GrantedAccess) != 0) {
    NoteManagerTrouble(TTroubleKind::AccessDenied);
    return NoScHandle;
  }
  const ScHandle handle = FNextHandle++;
  FOpen[handle] = {owner->second.Machine, serviceName, access};
  return handle;
}

// Returns nullptr for an unknown handle and for a manager handle, so every operation on a service
// fails on either.
TFakeService* TFakeServiceManager::ServiceOf(ScHandle handle) {
  const auto found = FOpen.find(handle);
  if (found == FOpen.end() || found->second.Service.empty()) return nullptr;
  return &Machines[found->second.Machine].Services[found->second.Service];
}

std::optional<std::uint32_t> TFakeServiceManager::QueryCurrentState(ScHandle service) {
  // The query is recorded before ThrowOnQuery runs, so a call that throws still counts in Calls.
  Record({"QueryStatus", std::nullopt, {}, 0});
  if (ThrowOnQuery) ThrowOnQuery();
  TFakeService* target = ServiceOf(service);
  if (target == nullptr || FailStatusQueries) return std::nullopt;
  return target->State;
}

bool TFakeServiceManager::RequestStart(ScHandle service) {
  Record({"Start", std::nullopt, {}, 0});
  TFakeService* target = ServiceOf(service);
  if (target == nullptr) return false;
  if (target->RefusesRequests) {
    NoteManagerTrouble(TTroubleKind::AccessDenied);
    return false;
  }
  // With ApplyRequests set, a start only reaches the pending state. A test must set State itself
  // to see the service running.
  if (ApplyRequests) target->State = sc::StateStartPending;
  return true;
}

bool TFakeServiceManager::RequestControl(ScHandle service, std::uint32_t control) {
  Record({"Control", std::nullopt, {}, control});
  TFakeService* target = ServiceOf(service);
  if (target == nullptr) return false;
  if (target->RefusesRequests) {
    NoteManagerTrouble(TTroubleKind::AccessDenied);
    return false;
  }
  // Only a stop control changes the state. Any other control succeeds and leaves the state as it
  // was.
  if (ApplyRequests && control == sc::ControlStop) target->State = sc::StateStopPending;
  return true;
}

std::optional<TEnumPage> TFakeServiceManager::Enumerate(ScHandle manager, std::uint32_t serviceType,
                                                        std::uint32_t serviceState, std::uint32_t bufferSize,
                                                        std::uint32_t resumeHandle) {
  // Unlike QueryCurrentState, the throw comes before Record, so an enumeration that throws leaves
  // no trace in Calls.
  if (ThrowOnEnumerate) ThrowOnEnumerate();
  Record({"Enumerate", std::nullopt, {}, resumeHandle, serviceType, serviceState});
  const auto owner = FOpen.find(manager);
  if (owner == FOpen.end()) return std::nullopt;
  const TFakeMachine& machine = Machines[owner->second.Machine];
  // As the Service Control Manager answers: a service is listed when its type is in the type mask
  // and its state in the state mask, where only a stopped service is inactive.
  std::vector<TEnumEntry> all;
  for (const std::string& name : machine.EnumerationOrder) {
    const TFakeService& service = machine.Services.at(name);
    const std::uint32_t stateBit = service.State == sc::StateStopped ? sc::StateInactive : sc::StateActive;
    if ((service.Type & serviceType) == 0 || (stateBit & serviceState) == 0) continue;
    all.push_back({name, service.DisplayName});
  }
  TEnumPage page = CutEnumPage(all, bufferSize, resumeHandle);
  // FrozenResumeHandle replaces the handle only while more data remains, so a caller that resumes
  // with it is sent back to the same place.
  if (FrozenResumeHandle && page.MoreData) page.ResumeHandle = *FrozenResumeHandle;
  return page;
}

bool TFakeServiceManager::QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                                      std::string& binaryPathName) {
  Record({"QueryConfig", std::nullopt, {}, bufferSize});
  TFakeService* target = ServiceOf(service);
  if (target == nullptr || FailConfigQueries) return false;
  // Like QUERY_SERVICE_CONFIGW: a fixed part and the path as zero-terminated UTF-16.
  const auto needed = static_cast<std::uint32_t>(36 + 2 * (target->BinaryPath.size() + 1));
  if (bufferSize < needed) {
    bytesNeeded = needed;
    return false;
  }
  binaryPathName = target->BinaryPath;
  return true;
}

void TFakeServiceManager::Close(ScHandle handle) {
  Record({"Close", std::nullopt, {}, static_cast<std::uint32_t>(handle)});
  // Closing an unknown or already closed handle is counted in StrayCloses rather than failing.
  if (FOpen.erase(handle) == 0) ++StrayCloses;
}

std::unique_ptr<TPendingReadings> TFakeServiceManager::BeginReadings(const std::optional<std::string>& machine,
                                                                     TReadingRequest request) {
  // The request is kept for inspection, then the base class does the reading through this fake's
  // own query methods.
  Record({"BeginReadings", machine, {}, 0});
  ReadingRequests.push_back(request);
  return TServiceManager::BeginReadings(machine, std::move(request));
}

std::size_t TFakeServiceManager::CountCalls(const std::string& operation) const {
  return static_cast<std::size_t>(std::count_if(Calls.begin(), Calls.end(),
                                                [&](const TRecordedCall& call) { return call.Operation == operation; }));
}

std::size_t TFakeServiceManager::CountServiceOpens(std::uint32_t access) const {
  return static_cast<std::size_t>(std::count_if(Calls.begin(), Calls.end(), [access](const TRecordedCall& call) {
    // Matches the exact access value, not single bits, so an open requesting extra bits is not
    // counted.
    return call.Operation == "OpenService" && call.Value == access;
  }));
}

}  // namespace zelkor::testing
