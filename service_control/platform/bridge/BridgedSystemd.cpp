// SPDX-License-Identifier: GPL-3.0-or-later
// The systemd backend over bridge streams: the sd-bus backend's operations (SystemdServiceManager.h)
// with the same meaning of systemd, over the program's own D-Bus client. Used from one thread only,
// like every caller of the boundary.
#include "platform/bridge/BridgedSystemd.h"

#include <chrono>
#include <map>
#include <utility>
#include <variant>

#include "platform/EnumPaging.h"
#include "platform/MachineRoute.h"
#include "platform/ManagerTrouble.h"
#include "platform/ScopedScHandle.h"
#include "platform/SingleReadings.h"
#include "platform/bridge/BridgedConnection.h"
#include "platform/bridge/BridgedUnitCalls.h"
#include "platform/bridge/SystemdReplies.h"
#include "platform/systemd/BoundaryAnswers.h"
#include "platform/systemd/CallLimits.h"
#include "platform/systemd/ExecPath.h"
#include "platform/systemd/ReadingPlan.h"
#include "platform/systemd/SystemdCalls.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitNames.h"

namespace zelkor {
namespace {

class TBridgedSystemdServiceManager final : public TServiceManager {
 public:
  explicit TBridgedSystemdServiceManager(TBridgeOpener opener) : FOpener(std::move(opener)) {}

  ScHandle OpenManager(const std::optional<std::string>& machine, std::uint32_t access) override;
  ScHandle OpenServiceHandle(ScHandle manager, const std::string& serviceName, std::uint32_t access) override;
  std::optional<std::uint32_t> QueryCurrentState(ScHandle service) override;
  bool RequestStart(ScHandle service) override;
  bool RequestControl(ScHandle service, std::uint32_t control) override;
  std::optional<TEnumPage> Enumerate(ScHandle manager, std::uint32_t serviceType, std::uint32_t serviceState,
                                     std::uint32_t bufferSize, std::uint32_t resumeHandle) override;
  bool QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                   std::string& binaryPathName) override;
  void Close(ScHandle handle) override { FHandles.erase(handle); }
  // Every state in one call and every path in one call each, all sent at once (ReadingPlan.h).
  std::unique_ptr<TPendingReadings> BeginReadings(const std::optional<std::string>& machine,
                                                  TReadingRequest request) override;

 private:
  struct TManagerHandle {
    std::shared_ptr<TBridgedConnection> Connection;
    // The listing of the first enumeration call, which later calls with a resume position page
    // through, so that the pages fit together even when units come and go in between.
    std::optional<std::vector<TEnumEntry>> Listing;
    std::uint32_t ListingType = 0;
    std::uint32_t ListingState = 0;
  };
  struct TServiceHandle {
    std::shared_ptr<TBridgedConnection> Connection;
    std::string UnitName;
    std::string UnitPath;
    // The state read at open, which the first state query takes (see SystemdServiceManager.h).
    std::optional<std::uint32_t> StateReadAtOpen;
    // The binary path, read at open or by the first configuration query: the size probe and the
    // query that follows it see the same text.
    std::optional<std::string> BinaryPath;
  };

  // The machine's live connection; a new one when there is none or the last one failed. Nothing
  // (and the reason noted) when the machine cannot be reached.
  std::shared_ptr<TBridgedConnection> Acquire(const std::string& machine);
  ScHandle Remember(std::variant<TManagerHandle, TServiceHandle> handle);
  TManagerHandle* FindManager(ScHandle handle);
  TServiceHandle* FindService(ScHandle handle);

  TBridgeOpener FOpener;
  std::map<std::string, std::shared_ptr<TBridgedConnection>> FConnections;
  std::map<ScHandle, std::variant<TManagerHandle, TServiceHandle>> FHandles;
  ScHandle FLastHandle = NoScHandle;
};

std::shared_ptr<TBridgedConnection> TBridgedSystemdServiceManager::Acquire(const std::string& machine) {
  if (const auto live = FConnections.find(machine); live != FConnections.end()) {
    if (live->second->IsUsable()) return live->second;
    // Handles still open on the failed connection keep it alive; their calls fail on their own.
    FConnections.erase(live);
  }
  // Only an ssh host has a bridge to reach; any other name reaches no manager here.
  const TMachineRoute route = RouteToMachine(machine);
  if (route.Kind != TMachineRouteKind::SshHost) return nullptr;

  const TDeadline deadline = std::chrono::steady_clock::now() + ConnectionVerifyTimeout;
  std::string whyNot;
  std::unique_ptr<TBridgeStream> stream = FOpener(route.Address, deadline, whyNot);
  if (!stream) {
    NoteManagerTrouble(TTroubleKind::Unreached, whyNot);
    return nullptr;
  }
  auto connection = std::make_shared<TBridgedConnection>(std::move(stream));
  if (!connection->Open(deadline)) {
    NoteManagerTrouble(TTroubleKind::Unreached, connection->TroubleText());
    return nullptr;
  }
  FConnections[machine] = connection;
  return connection;
}

ScHandle TBridgedSystemdServiceManager::Remember(std::variant<TManagerHandle, TServiceHandle> handle) {
  ++FLastHandle;
  if (FLastHandle == NoScHandle) ++FLastHandle;
  FHandles.emplace(FLastHandle, std::move(handle));
  return FLastHandle;
}

TBridgedSystemdServiceManager::TManagerHandle* TBridgedSystemdServiceManager::FindManager(ScHandle handle) {
  const auto found = FHandles.find(handle);
  return found == FHandles.end() ? nullptr : std::get_if<TManagerHandle>(&found->second);
}

TBridgedSystemdServiceManager::TServiceHandle* TBridgedSystemdServiceManager::FindService(ScHandle handle) {
  const auto found = FHandles.find(handle);
  return found == FHandles.end() ? nullptr : std::get_if<TServiceHandle>(&found->second);
}

// The access mask is ignored, as in the sd-bus backend: D-Bus has no open-time access check.
ScHandle TBridgedSystemdServiceManager::OpenManager(const std::optional<std::string>& machine, std::uint32_t) {
  std::shared_ptr<TBridgedConnection> connection = Acquire(machine.value_or(std::string()));
  if (!connection) return NoScHandle;
  return Remember(TManagerHandle{std::move(connection), std::nullopt, 0, 0});
}

ScHandle TBridgedSystemdServiceManager::OpenServiceHandle(ScHandle manager, const std::string& serviceName,
                                                          std::uint32_t access) {
  TManagerHandle* managerHandle = FindManager(manager);
  if (managerHandle == nullptr || !IsServiceKeyName(serviceName)) return NoScHandle;
  const std::string path = UnitObjectPath(serviceName);
  TUnitReading reading;
  if (ReadBridgedUnit(*managerHandle->Connection, serviceName, path, FactsForAccess(access), reading) ==
      TDBusOutcome::ConnectionLost) {
    return NoScHandle;
  }
  if (!reading.LoadState || IsUnknownUnit(*reading.LoadState)) return NoScHandle;

  TServiceHandle serviceHandle{managerHandle->Connection, serviceName, path, ServiceStateOf(reading), std::nullopt};
  if (reading.ExecStart) serviceHandle.BinaryPath = FormatExecPath(*reading.ExecStart);
  return Remember(std::move(serviceHandle));
}

std::optional<std::uint32_t> TBridgedSystemdServiceManager::QueryCurrentState(ScHandle service) {
  TServiceHandle* serviceHandle = FindService(service);
  if (serviceHandle == nullptr) return std::nullopt;
  if (serviceHandle->StateReadAtOpen) return std::exchange(serviceHandle->StateReadAtOpen, std::nullopt);
  TUnitReading reading;
  if (ReadBridgedUnit(*serviceHandle->Connection, serviceHandle->UnitName, serviceHandle->UnitPath, UnitActiveState,
                      reading) != TDBusOutcome::Ok) {
    return std::nullopt;
  }
  return ServiceStateOf(reading);
}

bool TBridgedSystemdServiceManager::RequestStart(ScHandle service) {
  TServiceHandle* serviceHandle = FindService(service);
  if (serviceHandle == nullptr) return false;
  return RequestBridgedUnitJob(*serviceHandle->Connection, "StartUnit", serviceHandle->UnitName) == TDBusOutcome::Ok;
}

bool TBridgedSystemdServiceManager::RequestControl(ScHandle service, std::uint32_t control) {
  TServiceHandle* serviceHandle = FindService(service);
  if (serviceHandle == nullptr || control != sc::ControlStop) return false;
  return RequestBridgedUnitJob(*serviceHandle->Connection, "StopUnit", serviceHandle->UnitName) == TDBusOutcome::Ok;
}

std::optional<TEnumPage> TBridgedSystemdServiceManager::Enumerate(ScHandle manager, std::uint32_t serviceType,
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
    if (FetchBridgedServiceUnits(*managerHandle->Connection, units) != TDBusOutcome::Ok) return std::nullopt;
    managerHandle->Listing = EnumEntriesOf(units, serviceState);
    managerHandle->ListingType = serviceType;
    managerHandle->ListingState = serviceState;
  }
  return CutEnumPage(*managerHandle->Listing, bufferSize, resumeHandle);
}

bool TBridgedSystemdServiceManager::QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                                                std::string& binaryPathName) {
  TServiceHandle* serviceHandle = FindService(service);
  if (serviceHandle == nullptr) return false;
  if (!serviceHandle->BinaryPath) {
    TUnitReading reading;
    if (ReadBridgedUnit(*serviceHandle->Connection, serviceHandle->UnitName, serviceHandle->UnitPath, UnitExecStart,
                        reading) != TDBusOutcome::Ok) {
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

// A refresh's batch on a live connection: its calls go out at once, so that the batches of several
// machines are in flight together; Finish awaits the answers.
class TBridgedReadings final : public TPendingReadings {
 public:
  TBridgedReadings(TServiceManager& manager, std::optional<std::string> machine,
                   std::shared_ptr<TBridgedConnection> connection, TReadingRequest request)
      : FManager(manager), FMachine(std::move(machine)), FConnection(std::move(connection)),
        FPlan(std::move(request)), FBatch(*FConnection),
        FDeadline(std::chrono::steady_clock::now() + BusCallTimeout) {
    if (!FPlan.ListedNames().empty()) {
      FListCall = FBatch.Add(systemd::ListUnitsByNamesCall(FPlan.ListedNames()), systemd::UnitListSignature, FDeadline);
    }
    const std::vector<std::string>& pathNames = FPlan.Request().PathNames;
    for (std::size_t index = 0; index < pathNames.size(); ++index) {
      if (!FPlan.ReadsCommandOf(index)) {
        FExecCalls.emplace_back();
        continue;
      }
      FExecCalls.push_back(FBatch.Add(
          systemd::GetPropertyCall(UnitObjectPath(pathNames[index]), systemd::ServiceInterface, "ExecStart"),
          systemd::PropertySignature, FDeadline));
    }
  }

  TReadingAnswer Finish() override {
    // A connection that broke or stopped answering gives no answer at all, as the single readings
    // on it would; the next refresh connects afresh.
    if (!FBatch.Wait(FDeadline)) return FPlan.NothingRead();
    std::vector<TListedUnitEntry> listing;
    if (FListCall && FBatch.Reply(*FListCall).Outcome == TDBusOutcome::Ok &&
        ReadListedUnits(FBatch.Reply(*FListCall).Values, listing) == TReplyText::TooLong) {
      FConnection->Drop();
      return FPlan.NothingRead();
    }
    // The single readings of what is left over share one manager handle, opened when first needed.
    std::optional<TScopedScHandle> singles;
    const auto singleManager = [&]() -> ScHandle {
      if (!singles) singles.emplace(FManager, FManager.OpenManager(FMachine, sc::ManagerConnect));
      return singles->Get();
    };
    TReadingPlan::TSingleReaders readers;
    readers.State = [&](const std::string& name) -> std::optional<std::uint32_t> {
      if (singleManager() == NoScHandle) return std::nullopt;
      return ReadCurrentState(FManager, singles->Get(), name);
    };
    readers.Path = [&](const std::string& name) -> std::string {
      if (singleManager() == NoScHandle) return {};
      return ReadExePath(FManager, singles->Get(), name);
    };
    const auto command = [&](std::size_t index, std::optional<std::vector<std::string>>& argv) {
      if (!FExecCalls[index]) return TReplyText::Malformed;
      const TDBusReply& reply = FBatch.Reply(*FExecCalls[index]);
      return reply.Outcome == TDBusOutcome::Ok ? ReadFirstCommand(reply.Values, argv) : TReplyText::Malformed;
    };
    std::optional<TReadingAnswer> answer = FPlan.Answer(listing, command, readers);
    if (!answer) {
      FConnection->Drop();
      return FPlan.NothingRead();
    }
    return std::move(*answer);
  }

 private:
  TServiceManager& FManager;
  std::optional<std::string> FMachine;
  std::shared_ptr<TBridgedConnection> FConnection;
  TReadingPlan FPlan;
  TBridgedBatch FBatch;
  TDeadline FDeadline;
  std::optional<std::size_t> FListCall;
  std::vector<std::optional<std::size_t>> FExecCalls;  // per path name
};

std::unique_ptr<TPendingReadings> TBridgedSystemdServiceManager::BeginReadings(
    const std::optional<std::string>& machine, TReadingRequest request) {
  TakeManagerTrouble();
  std::shared_ptr<TBridgedConnection> connection = Acquire(machine.value_or(std::string()));
  if (!connection) return std::make_unique<TUnreachedReadings>(TakeManagerTrouble());
  return std::make_unique<TBridgedReadings>(*this, machine, std::move(connection), std::move(request));
}

}  // namespace

std::unique_ptr<TServiceManager> CreateBridgedSystemdServiceManager(TBridgeOpener opener) {
  return std::make_unique<TBridgedSystemdServiceManager>(std::move(opener));
}

}  // namespace zelkor
