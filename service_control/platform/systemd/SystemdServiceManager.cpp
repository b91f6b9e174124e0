// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/SystemdServiceManager.h"

#include <utility>

#include "platform/EnumPaging.h"
#include "platform/systemd/BusConnector.h"
#include "platform/systemd/ExecPath.h"
#include "platform/systemd/ServiceUnitListing.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitCalls.h"
#include "platform/systemd/UnitReadings.h"
#include "platform/systemd/UnitState.h"

namespace zelkor {
namespace {

// Bytes a QUERY_SERVICE_CONFIGW of 64-bit Windows takes before its texts (nine fields, padded).
constexpr std::uint32_t FixedConfigBytes = 64;

// Room the binary path takes in a configuration buffer: UTF-16 never needs more code units than
// the UTF-8 text has bytes, so this is always enough.
std::uint32_t ConfigBytesNeeded(const std::string& binaryPath) {
  return FixedConfigBytes + 2 * static_cast<std::uint32_t>(binaryPath.size() + 1);
}

bool StateMatchesMask(std::uint32_t state, std::uint32_t stateMask) {
  const bool active = state != sc::StateStopped;
  return active ? (stateMask & sc::StateActive) != 0 : (stateMask & sc::StateInactive) != 0;
}

std::vector<TEnumEntry> EnumEntriesOf(const std::vector<TServiceUnit>& units, std::uint32_t stateMask) {
  std::vector<TEnumEntry> entries;
  for (const TServiceUnit& unit : units) {
    if (!StateMatchesMask(ServiceStateOfUnit(unit.ActiveState, unit.SubState, unit.JobType), stateMask)) continue;
    entries.push_back({unit.Name, unit.Description.empty() ? unit.Name : unit.Description});
  }
  return entries;
}

}  // namespace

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
  // An empty name, or one of a unit that is no service, never matches a service.
  if (!serviceName.ends_with(systemd::ServiceSuffix) || serviceName.size() == sizeof(systemd::ServiceSuffix) - 1) {
    return NoScHandle;
  }
  const std::optional<std::string> path = UnitObjectPath(serviceName);
  if (!path) return NoScHandle;

  unsigned facts = UnitLoadState;
  if ((access & sc::ServiceQueryStatus) != 0) facts |= UnitActiveState;
  if ((access & sc::ServiceQueryConfig) != 0) facts |= UnitExecStart;
  TUnitReading reading;
  if (ReadUnit(*managerHandle->Connection, *path, facts, reading) == TBusOutcome::ConnectionLost) return NoScHandle;
  // The manager makes up a unit for any valid name it is asked about; one without a unit file
  // reads LoadState "not-found" and is no service.
  if (!reading.LoadState || *reading.LoadState == "not-found") return NoScHandle;

  TServiceHandle serviceHandle{managerHandle->Connection, serviceName, *path, std::nullopt, std::nullopt};
  if (reading.ActiveState && reading.SubState) {
    serviceHandle.StateReadAtOpen = ServiceStateOfUnit(*reading.ActiveState, *reading.SubState, reading.JobType);
  }
  if (reading.ExecStart) serviceHandle.BinaryPath = FormatExecPath(*reading.ExecStart);
  return Remember(std::move(serviceHandle));
}

std::optional<std::uint32_t> TSystemdServiceManager::QueryCurrentState(ScHandle service) {
  TServiceHandle* serviceHandle = FindService(service);
  if (serviceHandle == nullptr) return std::nullopt;
  if (serviceHandle->StateReadAtOpen) return std::exchange(serviceHandle->StateReadAtOpen, std::nullopt);
  TUnitReading reading;
  if (ReadUnit(*serviceHandle->Connection, serviceHandle->UnitPath, UnitActiveState, reading) != TBusOutcome::Ok) {
    return std::nullopt;
  }
  return ServiceStateOfUnit(*reading.ActiveState, *reading.SubState, reading.JobType);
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
    if (ReadUnit(*serviceHandle->Connection, serviceHandle->UnitPath, UnitExecStart, reading) != TBusOutcome::Ok) {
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

// The answer of a machine that cannot be reached, given when finished like any other.
class TUnreachedReadings final : public TPendingReadings {
 public:
  TReadingAnswer Finish() override { return {}; }
};

// A batch for a machine without a live connection: the connection is under way (ssh works on its
// own meanwhile, beside those of the other machines); finishing waits for it, hands it to the pool
// and then sends and waits for the batch.
class TConnectingReadings final : public TPendingReadings {
 public:
  TConnectingReadings(TServiceManager& manager, TBusConnectionPool& pool, std::optional<std::string> machine,
                      std::shared_ptr<TBusConnection> connection, TReadingRequest request)
      : FManager(manager), FPool(pool), FMachine(std::move(machine)), FConnection(std::move(connection)),
        FRequest(std::move(request)) {}

  TReadingAnswer Finish() override {
    if (!FinishConnecting(*FConnection)) return {};
    FPool.Adopt(FMachine.value_or(std::string()), FConnection);
    return TUnitReadings(FManager, FMachine, FConnection, std::move(FRequest)).Finish();
  }

 private:
  TServiceManager& FManager;
  TBusConnectionPool& FPool;
  std::optional<std::string> FMachine;
  std::shared_ptr<TBusConnection> FConnection;
  TReadingRequest FRequest;
};

}  // namespace

std::unique_ptr<TPendingReadings> TSystemdServiceManager::BeginReadings(const std::optional<std::string>& machine,
                                                                       TReadingRequest request) {
  const std::string name = machine.value_or(std::string());
  std::shared_ptr<TBusConnection> connection = FPool.Live(name);
  if (!connection && FConnectsAhead) {
    connection = StartConnectingToServiceManager(name);
    if (!connection) return std::make_unique<TUnreachedReadings>();
    return std::make_unique<TConnectingReadings>(*this, FPool, machine, std::move(connection), std::move(request));
  }
  if (!connection) connection = FPool.Acquire(name);
  if (!connection) return std::make_unique<TUnreachedReadings>();
  return std::make_unique<TUnitReadings>(*this, machine, std::move(connection), std::move(request));
}

std::unique_ptr<TServiceManager> CreatePlatformServiceManager() {
  return std::make_unique<TSystemdServiceManager>();
}

}  // namespace zelkor
