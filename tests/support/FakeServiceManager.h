// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A service manager in memory that records every call, for tests of everything above the boundary.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ServiceManager.h"

namespace zelkor::testing {

struct TFakeService {
  std::string DisplayName;
  std::uint32_t State = sc::StateStopped;
  std::string BinaryPath;
  bool RefusesRequests = false;                  // start and stop requests are refused, as access denied
  std::uint32_t GrantedAccess = sc::ServiceAllAccess;  // what OpenServiceHandle may hand out
  std::uint32_t Type = sc::TypeWin32OwnProcess;       // what an enumeration's type mask selects by
};

struct TFakeMachine {
  std::map<std::string, TFakeService> Services;  // by key name
  std::vector<std::string> EnumerationOrder;     // key names in the manager's order; empty: map order
  std::uint32_t GrantedManagerAccess = sc::ManagerAllAccess;
  // Why its manager cannot be opened, noted as a backend notes it; nothing: no reason is given.
  std::optional<TManagerTrouble> OpenTrouble;
};

struct TRecordedCall {
  std::string Operation;  // "OpenManager", "OpenService", "QueryStatus", "Start", "Control", "Enumerate", "QueryConfig", "Close", "BeginReadings"
  std::optional<std::string> Machine;  // OpenManager, BeginReadings: the name as passed (nullopt: a null name)
  std::string ServiceName;             // OpenService
  std::uint32_t Value = 0;             // access mask, control code, buffer size or resume handle
  std::uint32_t ServiceType = 0;       // Enumerate: the type mask asked for
  std::uint32_t ServiceState = 0;      // Enumerate: the state mask asked for
};

class TFakeServiceManager : public TServiceManager {
 public:
  // Machines by name; "" is the local machine, which both a null and an empty name reach.
  std::map<std::string, TFakeMachine> Machines;
  std::vector<TRecordedCall> Calls;
  // When set, pages of Enumerate keep this resume handle instead of advancing it.
  std::optional<std::uint32_t> FrozenResumeHandle;
  // When set, QueryCurrentState raises this instead of answering.
  std::function<void()> ThrowOnQuery;
  // When set, Enumerate raises this instead of answering.
  std::function<void()> ThrowOnEnumerate;
  // When set, a state request also moves the service to this state (as a manager would, later).
  bool ApplyRequests = true;

  TFakeService& AddService(const std::string& machine, const std::string& name, std::uint32_t state,
                           const std::string& displayName = {}, const std::string& binaryPath = {});

  ScHandle OpenManager(const std::optional<std::string>& machine, std::uint32_t access) override;
  ScHandle OpenServiceHandle(ScHandle manager, const std::string& serviceName, std::uint32_t access) override;
  std::optional<std::uint32_t> QueryCurrentState(ScHandle service) override;
  bool RequestStart(ScHandle service) override;
  bool RequestControl(ScHandle service, std::uint32_t control) override;
  std::optional<TEnumPage> Enumerate(ScHandle manager, std::uint32_t serviceType, std::uint32_t serviceState,
                                     std::uint32_t bufferSize, std::uint32_t resumeHandle) override;
  bool QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                   std::string& binaryPathName) override;
  void Close(ScHandle handle) override;
  // Recorded, with its request in ReadingRequests, then read through the single operations.
  std::unique_ptr<TPendingReadings> BeginReadings(const std::optional<std::string>& machine,
                                                  TReadingRequest request) override;
  std::vector<TReadingRequest> ReadingRequests;
  // Pushed changes: the set last watched, the descriptors handed out, the changes the next take
  // gives (then emptied).
  void WatchServices(const std::vector<TWatchedService>& services) override { Watched = services; }
  std::vector<TPushDescriptor> PushDescriptors() override { return Descriptors; }
  std::vector<TPushedState> TakePushedStates() override {
    if (OnTakePushed) OnTakePushed();
    return std::exchange(Pushed, {});
  }
  // Runs at every take (a test's descriptor is read there, as a backend reads its connection).
  std::function<void()> OnTakePushed;
  std::vector<TWatchedService> Watched;
  std::vector<TPushDescriptor> Descriptors;
  std::vector<TPushedState> Pushed;

  std::size_t OpenHandleCount() const { return FOpen.size(); }
  // Closes of a handle that was not open (closed twice, or never handed out).
  std::size_t StrayCloses = 0;
  std::size_t CountCalls(const std::string& operation) const;
  // Services opened for exactly this access (a path question opens with ServiceQueryConfig alone).
  std::size_t CountServiceOpens(std::uint32_t access) const;
  // When true, QueryCurrentState fails for every service.
  bool FailStatusQueries = false;
  // When true, the configuration query fails.
  bool FailConfigQueries = false;
  // Runs after every call is recorded (a test's clock that moves on while the manager answers).
  std::function<void()> OnEveryCall;

 private:
  struct THandle {
    std::string Machine;
    std::string Service;  // empty for a manager handle
    std::uint32_t Access = 0;
  };
  void Record(TRecordedCall call);
  TFakeService* ServiceOf(ScHandle handle);
  ScHandle FNextHandle = 0x100;
  std::map<ScHandle, THandle> FOpen;
};

}  // namespace zelkor::testing
