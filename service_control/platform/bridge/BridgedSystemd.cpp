// SPDX-License-Identifier: GPL-3.0-or-later
// The systemd backend over bridge streams: the sd-bus backend's operations (SystemdServiceManager.h)
// with the same meaning of systemd, over the program's own D-Bus client. Used from one thread only,
// like every caller of the boundary.
#include "platform/bridge/BridgedSystemd.h"

#include <chrono>
#include <map>
#include <thread>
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
#include "platform/systemd/SingleReaders.h"
#include "platform/systemd/SystemdCalls.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitHandles.h"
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
  void Close(ScHandle handle) override { FHandles.Close(handle); }
  // Every state in one call and every path in one call each, all sent at once (ReadingPlan.h). A
  // machine without a live connection is connected to on a worker thread of its own, so that the
  // set-ups of several machines overlap.
  std::unique_ptr<TPendingReadings> BeginReadings(const std::optional<std::string>& machine,
                                                  TReadingRequest request) override;

  // Takes a connection made and proved elsewhere as the machine's live one.
  void Adopt(const std::string& machine, std::shared_ptr<TBridgedConnection> connection) {
    FConnections[machine] = std::move(connection);
  }

 private:
  // The calls the shared handles make, over the program's own D-Bus client.
  struct TBridgedUnitCalls {
    using TConnection = TBridgedConnection;
    using TOutcome = TDBusOutcome;
    static TDBusOutcome ReadUnit(TBridgedConnection& connection, const std::string& unitName,
                                 const std::string& unitPath, unsigned facts, TUnitReading& reading) {
      return ReadBridgedUnit(connection, unitName, unitPath, facts, reading);
    }
    static TDBusOutcome RequestJob(TBridgedConnection& connection, const char* method, const std::string& unitName) {
      return RequestBridgedUnitJob(connection, method, unitName);
    }
    static TDBusOutcome FetchServiceUnits(TBridgedConnection& connection, std::vector<TServiceUnit>& units) {
      return FetchBridgedServiceUnits(connection, units);
    }
  };

  // The machine's live connection, or nothing: never connects.
  std::shared_ptr<TBridgedConnection> Live(const std::string& machine);
  // The machine's live connection; a new one when there is none or the last one failed. Nothing
  // (and the reason noted) when the machine cannot be reached.
  std::shared_ptr<TBridgedConnection> Acquire(const std::string& machine);

  TBridgeOpener FOpener;
  std::map<std::string, std::shared_ptr<TBridgedConnection>> FConnections;
  TUnitHandles<TBridgedUnitCalls> FHandles;
};

// Only an ssh host has a bridge to reach; any other name reaches no manager here.
std::optional<std::string> SshDestinationOf(const std::string& machine) {
  const TMachineRoute route = RouteToMachine(machine);
  if (route.Kind != TMachineRouteKind::SshHost) return std::nullopt;
  return route.Address;
}

// A new connection to the destination's manager, proved by its Ping, or nothing; whyNot then says
// why (the opener's words, or the transport's). Calls nothing but the opener, so that it may run
// on a worker thread.
std::shared_ptr<TBridgedConnection> Connect(const TBridgeOpener& opener, const std::string& destination,
                                            std::string& whyNot) {
  const TDeadline deadline = std::chrono::steady_clock::now() + ConnectionVerifyTimeout;
  std::unique_ptr<TBridgeStream> stream = opener(destination, deadline, whyNot);
  if (!stream) return nullptr;
  auto connection = std::make_shared<TBridgedConnection>(std::move(stream));
  if (!connection->Open(deadline)) {
    whyNot = connection->TroubleText();
    return nullptr;
  }
  return connection;
}

std::shared_ptr<TBridgedConnection> TBridgedSystemdServiceManager::Live(const std::string& machine) {
  const auto live = FConnections.find(machine);
  if (live == FConnections.end()) return nullptr;
  if (live->second->IsUsable()) return live->second;
  // Handles still open on the failed connection keep it alive; their calls fail on their own.
  FConnections.erase(live);
  return nullptr;
}

std::shared_ptr<TBridgedConnection> TBridgedSystemdServiceManager::Acquire(const std::string& machine) {
  if (std::shared_ptr<TBridgedConnection> live = Live(machine)) return live;
  const std::optional<std::string> destination = SshDestinationOf(machine);
  if (!destination) return nullptr;
  std::string whyNot;
  std::shared_ptr<TBridgedConnection> connection = Connect(FOpener, *destination, whyNot);
  if (!connection) {
    NoteManagerTrouble(TTroubleKind::Unreached, whyNot);
    return nullptr;
  }
  FConnections[machine] = connection;
  return connection;
}

// The access mask is ignored, as in the sd-bus backend: D-Bus has no open-time access check.
ScHandle TBridgedSystemdServiceManager::OpenManager(const std::optional<std::string>& machine, std::uint32_t) {
  return FHandles.OpenManager(Acquire(machine.value_or(std::string())));
}

ScHandle TBridgedSystemdServiceManager::OpenServiceHandle(ScHandle manager, const std::string& serviceName,
                                                          std::uint32_t access) {
  return FHandles.OpenServiceHandle(manager, serviceName, access);
}

std::optional<std::uint32_t> TBridgedSystemdServiceManager::QueryCurrentState(ScHandle service) {
  return FHandles.QueryCurrentState(service);
}

bool TBridgedSystemdServiceManager::RequestStart(ScHandle service) { return FHandles.RequestStart(service); }

bool TBridgedSystemdServiceManager::RequestControl(ScHandle service, std::uint32_t control) {
  return FHandles.RequestControl(service, control);
}

std::optional<TEnumPage> TBridgedSystemdServiceManager::Enumerate(ScHandle manager, std::uint32_t serviceType,
                                                                 std::uint32_t serviceState, std::uint32_t bufferSize,
                                                                 std::uint32_t resumeHandle) {
  return FHandles.Enumerate(manager, serviceType, serviceState, bufferSize, resumeHandle);
}

bool TBridgedSystemdServiceManager::QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                                                std::string& binaryPathName) {
  return FHandles.QueryConfig(service, bufferSize, bytesNeeded, binaryPathName);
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

  const std::shared_ptr<TBridgedConnection>& Connection() const { return FConnection; }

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
    const TReadingPlan::TSingleReaders readers = SingleReadersOn(FManager, FMachine, singles);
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

// A refresh's batch for a machine without a live connection: the connection is set up on a worker
// thread of its own (ssh's handshake takes most of a refresh's time), and the batch goes out as
// soon as the manager has answered its Ping. Finish waits for both; a batch dropped unfinished
// waits for the set-up to end and lets the connection go.
class TConnectingBridgedReadings final : public TPendingReadings {
 public:
  TConnectingBridgedReadings(TBridgedSystemdServiceManager& manager, const TBridgeOpener& opener,
                             std::optional<std::string> machine, std::string destination, TReadingRequest request)
      : FManager(manager), FMachine(std::move(machine)) {
    FWorker = std::thread([this, &opener, destination = std::move(destination), request = std::move(request)]() mutable {
      std::shared_ptr<TBridgedConnection> connection = Connect(opener, destination, FWhyNot);
      if (connection) FReadings.emplace(FManager, FMachine, std::move(connection), std::move(request));
    });
  }
  ~TConnectingBridgedReadings() override {
    if (FWorker.joinable()) FWorker.join();
  }
  TConnectingBridgedReadings(const TConnectingBridgedReadings&) = delete;
  TConnectingBridgedReadings& operator=(const TConnectingBridgedReadings&) = delete;

  TReadingAnswer Finish() override {
    FWorker.join();
    if (!FReadings) {
      NoteManagerTrouble(TTroubleKind::Unreached, FWhyNot);
      return TUnreachedReadings(TakeManagerTrouble()).Finish();
    }
    FManager.Adopt(FMachine.value_or(std::string()), FReadings->Connection());
    return FReadings->Finish();
  }

 private:
  TBridgedSystemdServiceManager& FManager;
  std::optional<std::string> FMachine;
  std::string FWhyNot;
  std::optional<TBridgedReadings> FReadings;
  std::thread FWorker;
};

std::unique_ptr<TPendingReadings> TBridgedSystemdServiceManager::BeginReadings(
    const std::optional<std::string>& machine, TReadingRequest request) {
  const std::string name = machine.value_or(std::string());
  TakeManagerTrouble();
  if (std::shared_ptr<TBridgedConnection> connection = Live(name)) {
    return std::make_unique<TBridgedReadings>(*this, machine, std::move(connection), std::move(request));
  }
  const std::optional<std::string> destination = SshDestinationOf(name);
  if (!destination) return std::make_unique<TUnreachedReadings>(std::nullopt);
  return std::make_unique<TConnectingBridgedReadings>(*this, FOpener, machine, *destination, std::move(request));
}

}  // namespace

std::unique_ptr<TServiceManager> CreateBridgedSystemdServiceManager(TBridgeOpener opener) {
  return std::make_unique<TBridgedSystemdServiceManager>(std::move(opener));
}

}  // namespace zelkor
