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
// The real connector is passed on first, and only then is FConnectsAhead turned on. A manager
// built with a test's connector therefore keeps FConnectsAhead false, and every connection it
// makes goes through FPool.Acquire and that connector.
TSystemdServiceManager::TSystemdServiceManager() : TSystemdServiceManager(&ConnectToServiceManager) {
  FConnectsAhead = true;
}

TSystemdServiceManager::TSystemdServiceManager(TBusConnectionPool::TConnector connector)
    : FPool(std::move(connector)) {}

TSystemdServiceManager::~TSystemdServiceManager() = default;

TBusOutcome TSystemdServiceManager::TSdBusUnitCalls::ReadUnit(TBusConnection& connection, const std::string& unitName,
                                                              const std::string& unitPath, unsigned facts,
                                                              TUnitReading& reading) {
  // The zelkor:: qualification is needed: inside this static member, an unqualified ReadUnit would
  // find the member itself and call it again, not the free function. The same holds for
  // FetchServiceUnits below.
  return zelkor::ReadUnit(connection, unitName, unitPath, facts, reading);
}

TBusOutcome TSystemdServiceManager::TSdBusUnitCalls::RequestJob(TBusConnection& connection, const char* method,
                                                                const std::string& unitName) {
  return RequestUnitJob(connection, method, unitName);
}

TBusOutcome TSystemdServiceManager::TSdBusUnitCalls::FetchServiceUnits(TBusConnection& connection,
                                                                       std::vector<TServiceUnit>& units) {
  return zelkor::FetchServiceUnits(connection, units);
}

// The access mask is ignored: see the header.
ScHandle TSystemdServiceManager::OpenManager(const std::optional<std::string>& machine, std::uint32_t) {
  // An absent machine becomes the empty name, the same key BeginReadings and the watches use, so
  // all of them reach the same pooled connection.
  return FHandles.OpenManager(FPool.Acquire(machine.value_or(std::string())));
}

ScHandle TSystemdServiceManager::OpenServiceHandle(ScHandle manager, const std::string& serviceName,
                                                   std::uint32_t access) {
  return FHandles.OpenServiceHandle(manager, serviceName, access);
}

std::optional<std::uint32_t> TSystemdServiceManager::QueryCurrentState(ScHandle service) {
  return FHandles.QueryCurrentState(service);
}

bool TSystemdServiceManager::RequestStart(ScHandle service) { return FHandles.RequestStart(service); }

bool TSystemdServiceManager::RequestControl(ScHandle service, std::uint32_t control) {
  return FHandles.RequestControl(service, control);
}

std::optional<TEnumPage> TSystemdServiceManager::Enumerate(ScHandle manager, std::uint32_t serviceType,
                                                          std::uint32_t serviceState, std::uint32_t bufferSize,
                                                          std::uint32_t resumeHandle) {
  return FHandles.Enumerate(manager, serviceType, serviceState, bufferSize, resumeHandle);
}

bool TSystemdServiceManager::QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                                         std::string& binaryPathName) {
  return FHandles.QueryConfig(service, bufferSize, bytesNeeded, binaryPathName);
}


namespace {


// A batch on a connection that is set up: sent at once, waited for together with the batches of
// the other machines.
class TLiveReadings final : public TPendingReadings, public TBusWork {
 public:
  // FConnection copies the connection before FReadings is given the moved one. Members are built
  // in declaration order, and FConnection is declared before FReadings. The object joins FWorks
  // for its whole life: added here, removed in the destructor.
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

  // AdvanceUntilDone's result is not checked, so the readings' answer is taken as far as they got,
  // even when they were not finished.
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
  // The verification deadline starts counting at construction, so the time spent setting up the
  // connection counts against ConnectionVerifyTimeout.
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

  // Works in stages. It waits until sd-bus reports the connection ready, then sends the Ping and
  // the readings together, then advances both until each is done. A failure returns true, so the
  // works stop waiting, and Finish reports it.
  bool Advance() override {
    if (FFailed) return true;
    if (!FReadings) {
      int ready = sd_bus_is_ready(FConnection->Bus());
      int processed = 0;
      // sd_bus_process is pumped only while the connection is not ready and processing still makes
      // progress. When it returns 0 with the bus still not ready, Advance returns false to wait
      // for more input.
      while (ready == 0 && (processed = sd_bus_process(FConnection->Bus(), nullptr)) > 0) {
        ready = sd_bus_is_ready(FConnection->Bus());
      }
      // A negative value from either call means the set-up failed, and the batch ends as failed at
      // once.
      if (ready < 0 || processed < 0) {
        FFailed = true;
        return true;
      }
      if (ready == 0) return false;
      // This runs once: FRequest is moved into FReadings here, and a set FReadings skips the whole
      // branch on later calls.
      FPing = std::make_unique<TBusCallBatch>(*FConnection);
      FPingCall = FPing->Send(NewManagerPing(*FConnection));
      FReadings.emplace(FManager, FMachine, FConnection, std::move(FRequest));
    }
    // The Ping's outcome is asked for only until there is one, and then it is kept.
    if (!FPingOutcome) FPingOutcome = FPing->Progress();
    const bool readingsDone = FReadings->Advance();
    // A failed Ping, or one that got an error answer in place of a reply, fails the whole batch
    // even when the readings finished.
    if (FPingOutcome && (*FPingOutcome != TBusOutcome::Ok || FPing->Reply(FPingCall) == nullptr)) {
      FFailed = true;
      return true;
    }
    return FPingOutcome && readingsDone;
  }
  std::chrono::steady_clock::time_point Deadline() const override {
    // Before the readings exist only the verification deadline counts. After that, the later of
    // the two counts, so neither cuts the other short.
    return FReadings ? std::max(FDeadline, FReadings->Deadline()) : FDeadline;
  }
  sd_bus* Bus() const override { return FConnection->Bus(); }

  // A batch that did not finish but whose Ping answered still gives the readings' answer. Only an
  // unproved connection reads as unreached.
  TReadingAnswer Finish() override {
    const bool done = FWorks.AdvanceUntilDone(*this);
    // A connection that was never proved is no machine that answered.
    if (!done && !FPingOutcome) FFailed = true;
    if (FFailed) {
      TReadingAnswer answer;
      answer.Trouble = TManagerTrouble{TTroubleKind::Unreached, FConnection->LastWords()};
      return answer;
    }
    // Only a proved connection is adopted into the pool, so the next FPool.Live for this machine
    // finds it.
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

// Earlier trouble is taken and dropped first, so the trouble taken on failure belongs to this
// connection attempt. There are three paths: a live connection is read at once; otherwise, when
// connecting ahead, the connection starts here and is proved alongside the readings; otherwise
// FPool.Acquire connects before the readings are sent.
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

void TSystemdServiceManager::WatchServices(const std::vector<TWatchedService>& services) {
  // The whole watched set is replaced. Duplicate names for a machine collapse in its set, and a
  // machine left out loses its watch in KeepWatchesInStep.
  FWatched.clear();
  for (const TWatchedService& service : services) FWatched[service.Machine].insert(service.ServiceName);
  KeepWatchesInStep();
}

void TSystemdServiceManager::KeepWatchesInStep() {
  for (auto watch = FWatches.begin(); watch != FWatches.end();) {
    if (FWatched.contains(watch->first)) {
      ++watch;
    } else {
      watch = FWatches.erase(watch);
    }
  }
  for (const auto& [machine, units] : FWatched) {
    // Never connects: the readings do, and the next call after them finds the connection.
    const std::shared_ptr<TBusConnection> live = FPool.Live(machine);
    // operator[] adds an empty entry for a machine without a watch. An entry still empty at the
    // end is erased at the last step.
    std::unique_ptr<TUnitWatch>& watch = FWatches[machine];
    // The pool has replaced the connection this watch was on, so the watch goes; one is started on
    // the live connection when there is one.
    if (watch && watch->Connection() != live) watch.reset();
    if (!live) continue;
    // Start may give nothing. The entry is then erased below, and the next call tries again.
    if (!watch) watch = TUnitWatch::Start(live);
    if (watch) watch->SetUnits(units);
  }
  std::erase_if(FWatches, [](const auto& entry) { return entry.second == nullptr; });
}

std::vector<TPushDescriptor> TSystemdServiceManager::PushDescriptors() {
  std::vector<TPushDescriptor> descriptors;
  for (const auto& [machine, watch] : FWatches) {
    // Only watches that have a descriptor contribute one, in machine-name order.
    if (const std::optional<TPushDescriptor> descriptor = watch->Descriptor()) descriptors.push_back(*descriptor);
  }
  return descriptors;
}

std::vector<TPushedState> TSystemdServiceManager::TakePushedStates() {
  std::vector<TPushedState> changes;
  for (auto watch = FWatches.begin(); watch != FWatches.end();) {
    // Process runs before TakeChanges, so changes read on a watch that has just become unusable
    // are still reported before the watch is erased.
    const bool usable = watch->second->Process();
    for (auto& [unit, state] : watch->second->TakeChanges()) changes.push_back({watch->first, unit, state});
    if (usable) {
      ++watch;
    } else {
      // Watched again on the connection the next reading makes.
      watch = FWatches.erase(watch);
    }
  }
  return changes;
}

}  // namespace zelkor
