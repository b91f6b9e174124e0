// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/SystemdServiceManager.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/EnumPaging.h"
#include "platform/systemd/BoundaryAnswers.h"
#include "platform/systemd/BusCallBatch.h"
#include "platform/systemd/BusConnector.h"
#include "platform/systemd/BusWorks.h"
#include "platform/systemd/ExecPath.h"
#include "platform/systemd/ServiceUnitListing.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitCalls.h"
#include "platform/systemd/UnitNames.h"
#include "platform/systemd/UnitReadings.h"
#include "platform/systemd/UnitState.h"

namespace zelkor {
TSystemdServiceManager::TSystemdServiceManager() : TSystemdServiceManager(&ConnectToServiceManager) {
  FConnectsAhead = true;
}

TSystemdServiceManager::TSystemdServiceManager(TBusConnectionPool::TConnector connector)
    : FPool(std::move(connector)) {}

TSystemdServiceManager::~TSystemdServiceManager() = default;

ScHandle TSystemdServiceManager::Remember(std::variant<TManagerHandle, TServiceHandle> handle) {
  ++FLastHandle;
  if (FLastHandle == NoScHandle) ++FLastHandle;
  FHandles.emplace(FLastHandle, std::move(handle));
  return FLastHandle;
}

TSystemdServiceManager::TManagerHandle* TSystemdServiceManager::FindManager(ScHandle handle) {
  const auto found = FHandles.find(handle);
  return found == FHandles.end() ? nullptr : std::get_if<TManagerHandle>(&found->second);
}

TSystemdServiceManager::TServiceHandle* TSystemdServiceManager::FindService(ScHandle handle) {
  const auto found = FHandles.find(handle);
  return found == FHandles.end() ? nullptr : std::get_if<TServiceHandle>(&found->second);
}

// The access mask is ignored: see the header.
ScHandle TSystemdServiceManager::OpenManager(const std::optional<std::string>& machine, std::uint32_t) {
  std::shared_ptr<TBusConnection> connection = FPool.Acquire(machine.value_or(std::string()));
  if (!connection) return NoScHandle;
  return Remember(TManagerHandle{std::move(connection), std::nullopt, 0, 0});
}

// The access mask is never checked, only read for what to fetch now: see the header.
ScHandle TSystemdServiceManager::OpenServiceHandle(ScHandle manager, const std::string& serviceName,
                                                   std::uint32_t access) {
  TManagerHandle* managerHandle = FindManager(manager);
  if (managerHandle == nullptr) return NoScHandle;
  if (!IsServiceKeyName(serviceName)) return NoScHandle;
  const std::string path = UnitObjectPath(serviceName);

  TUnitReading reading;
  if (ReadUnit(*managerHandle->Connection, serviceName, path, FactsForAccess(access), reading) == TBusOutcome::ConnectionLost) {
    return NoScHandle;
  }
  if (!reading.LoadState || IsUnknownUnit(*reading.LoadState)) return NoScHandle;

  TServiceHandle serviceHandle{managerHandle->Connection, serviceName, path, std::nullopt, std::nullopt};
  serviceHandle.StateReadAtOpen = ServiceStateOf(reading);
  if (reading.ExecStart) serviceHandle.BinaryPath = FormatExecPath(*reading.ExecStart);
  return Remember(std::move(serviceHandle));
}

std::optional<std::uint32_t> TSystemdServiceManager::QueryCurrentState(ScHandle service) {
  TServiceHandle* serviceHandle = FindService(service);
  if (serviceHandle == nullptr) return std::nullopt;
  if (serviceHandle->StateReadAtOpen) return std::exchange(serviceHandle->StateReadAtOpen, std::nullopt);
  TUnitReading reading;
  if (ReadUnit(*serviceHandle->Connection, serviceHandle->UnitName, serviceHandle->UnitPath, UnitActiveState, reading) != TBusOutcome::Ok) {
    return std::nullopt;
  }
  return ServiceStateOf(reading);
}

bool TSystemdServiceManager::RequestStart(ScHandle service) {
  TServiceHandle* serviceHandle = FindService(service);
  if (serviceHandle == nullptr) return false;
  return RequestUnitJob(*serviceHandle->Connection, "StartUnit", serviceHandle->UnitName) == TBusOutcome::Ok;
}

bool TSystemdServiceManager::RequestControl(ScHandle service, std::uint32_t control) {
  TServiceHandle* serviceHandle = FindService(service);
  if (serviceHandle == nullptr || control != sc::ControlStop) return false;
  return RequestUnitJob(*serviceHandle->Connection, "StopUnit", serviceHandle->UnitName) == TBusOutcome::Ok;
}

std::optional<TEnumPage> TSystemdServiceManager::Enumerate(ScHandle manager, std::uint32_t serviceType,
                                                          std::uint32_t serviceState, std::uint32_t bufferSize,
                                                          std::uint32_t resumeHandle) {
  TManagerHandle* managerHandle = FindManager(manager);
  if (managerHandle == nullptr) return std::nullopt;
  // Every service unit stands for a Win32 service; asking for drivers alone finds none.
  if ((serviceType & sc::TypeWin32) == 0) return TEnumPage{};

  const bool sameListing = managerHandle->Listing && managerHandle->ListingType == serviceType &&
                           managerHandle->ListingState == serviceState;
  if (resumeHandle == 0 || !sameListing) {
    std::vector<TServiceUnit> units;
    if (FetchServiceUnits(*managerHandle->Connection, units) != TBusOutcome::Ok) return std::nullopt;
    managerHandle->Listing = EnumEntriesOf(units, serviceState);
    managerHandle->ListingType = serviceType;
    managerHandle->ListingState = serviceState;
  }
  return CutEnumPage(*managerHandle->Listing, bufferSize, resumeHandle);
}

bool TSystemdServiceManager::QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                                         std::string& binaryPathName) {
  TServiceHandle* serviceHandle = FindService(service);
  if (serviceHandle == nullptr) return false;
  if (!serviceHandle->BinaryPath) {
    TUnitReading reading;
    if (ReadUnit(*serviceHandle->Connection, serviceHandle->UnitName, serviceHandle->UnitPath, UnitExecStart, reading) != TBusOutcome::Ok) {
      return false;
    }
    serviceHandle->BinaryPath = FormatExecPath(*reading.ExecStart);
  }
  const std::uint32_t needed = ConfigBytesNeeded(*serviceHandle->BinaryPath);
  if (bufferSize < needed) {
    bytesNeeded = needed;
    return false;
  }
  binaryPathName = *serviceHandle->BinaryPath;
  return true;
}

void TSystemdServiceManager::Close(ScHandle handle) { FHandles.erase(handle); }

namespace {


// A batch on a connection that is set up: sent at once, waited for together with the batches of
// the other machines.
class TLiveReadings final : public TPendingReadings, public TBusWork {
 public:
  TLiveReadings(TBusWorks& works, TServiceManager& manager, std::optional<std::string> machine,
                std::shared_ptr<TBusConnection> connection, TReadingRequest request)
      : FWorks(works), FConnection(connection),
        FReadings(manager, std::move(machine), std::move(connection), std::move(request)) {
    FWorks.Add(*this);
  }
  ~TLiveReadings() override { FWorks.Remove(*this); }
  TLiveReadings(const TLiveReadings&) = delete;
  TLiveReadings& operator=(const TLiveReadings&) = delete;

  bool Advance() override { return FReadings.Advance(); }
  std::chrono::steady_clock::time_point Deadline() const override { return FReadings.Deadline(); }
  sd_bus* Bus() const override { return FConnection->Bus(); }

  TReadingAnswer Finish() override {
    FWorks.AdvanceUntilDone(*this);
    return FReadings.Answer();
  }

 private:
  TBusWorks& FWorks;
  std::shared_ptr<TBusConnection> FConnection;
  TUnitReadings FReadings;
};

// A batch for a machine without a live connection. The connection is under way (ssh works on its
// own meanwhile); once it is set up, the manager's Ping that proves it and the batch go out
// together. Waited for together with the other machines' batches, so their set-ups overlap.
class TConnectingReadings final : public TPendingReadings, public TBusWork {
 public:
  TConnectingReadings(TBusWorks& works, TServiceManager& manager, TBusConnectionPool& pool,
                      std::optional<std::string> machine, std::shared_ptr<TBusConnection> connection,
                      TReadingRequest request)
      : FWorks(works), FManager(manager), FPool(pool), FMachine(std::move(machine)),
        FConnection(std::move(connection)), FRequest(std::move(request)),
        FDeadline(std::chrono::steady_clock::now() + ConnectionVerifyTimeout) {
    FWorks.Add(*this);
  }
  ~TConnectingReadings() override { FWorks.Remove(*this); }
  TConnectingReadings(const TConnectingReadings&) = delete;
  TConnectingReadings& operator=(const TConnectingReadings&) = delete;

  bool Advance() override {
    if (FFailed) return true;
    if (!FReadings) {
      int ready = sd_bus_is_ready(FConnection->Bus());
      int processed = 0;
      while (ready == 0 && (processed = sd_bus_process(FConnection->Bus(), nullptr)) > 0) {
        ready = sd_bus_is_ready(FConnection->Bus());
      }
      if (ready < 0 || processed < 0) {
        FFailed = true;
        return true;
      }
      if (ready == 0) return false;
      FPing = std::make_unique<TBusCallBatch>(*FConnection);
      FPingCall = FPing->Send(NewManagerPing(*FConnection));
      FReadings.emplace(FManager, FMachine, FConnection, std::move(FRequest));
    }
    if (!FPingOutcome) FPingOutcome = FPing->Progress();
    const bool readingsDone = FReadings->Advance();
    if (FPingOutcome && (*FPingOutcome != TBusOutcome::Ok || FPing->Reply(FPingCall) == nullptr)) {
      FFailed = true;
      return true;
    }
    return FPingOutcome && readingsDone;
  }
  std::chrono::steady_clock::time_point Deadline() const override {
    return FReadings ? std::max(FDeadline, FReadings->Deadline()) : FDeadline;
  }
  sd_bus* Bus() const override { return FConnection->Bus(); }

  TReadingAnswer Finish() override {
    const bool done = FWorks.AdvanceUntilDone(*this);
    // A connection that was never proved is no machine that answered.
    if (!done && !FPingOutcome) FFailed = true;
    if (FFailed) {
      TReadingAnswer answer;
      answer.Trouble = TManagerTrouble{TTroubleKind::Unreached, FConnection->LastWords()};
      return answer;
    }
    FPool.Adopt(FMachine.value_or(std::string()), FConnection);
    return FReadings->Answer();
  }

 private:
  TBusWorks& FWorks;
  TServiceManager& FManager;
  TBusConnectionPool& FPool;
  std::optional<std::string> FMachine;
  std::shared_ptr<TBusConnection> FConnection;
  TReadingRequest FRequest;
  std::chrono::steady_clock::time_point FDeadline;
  std::unique_ptr<TBusCallBatch> FPing;
  std::size_t FPingCall = 0;
  std::optional<TBusOutcome> FPingOutcome;
  std::optional<TUnitReadings> FReadings;
  bool FFailed = false;
};

}  // namespace

std::unique_ptr<TPendingReadings> TSystemdServiceManager::BeginReadings(const std::optional<std::string>& machine,
                                                                       TReadingRequest request) {
  const std::string name = machine.value_or(std::string());
  TakeManagerTrouble();
  std::shared_ptr<TBusConnection> connection = FPool.Live(name);
  if (!connection && FConnectsAhead) {
    connection = StartConnectingToServiceManager(name);
    if (!connection) return std::make_unique<TUnreachedReadings>(TakeManagerTrouble());
    return std::make_unique<TConnectingReadings>(FWorks, *this, FPool, machine, std::move(connection),
                                                 std::move(request));
  }
  if (!connection) connection = FPool.Acquire(name);
  if (!connection) return std::make_unique<TUnreachedReadings>(TakeManagerTrouble());
  return std::make_unique<TLiveReadings>(FWorks, *this, machine, std::move(connection), std::move(request));
}

}  // namespace zelkor
