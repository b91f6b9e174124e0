// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service-manager boundary on systemd, over D-Bus with sd-bus: the local machine's manager on
// the system bus, another machine's over ssh.
//
// Where Windows and systemd differ:
// - A service's key name is its full unit name ("cron.service"); only service units are services.
// - Access masks have no counterpart: D-Bus has no open-time access check, so no mask is checked
//   or refused. The manager checks each request itself (polkit), and a refused request is a failed
//   request. OpenServiceHandle only reads the mask as a hint of what the caller will ask, and reads
//   it along with the unit's load state, in one round trip (see UnitHandles.h).
// - Handles are the backend's own; a manager handle is backed by the machine's one live connection
//   (see BusConnectionPool.h), which outlives the handle.
// Used from one thread only, like every caller of the boundary.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/ServiceManager.h"
#include "platform/systemd/BusConnectionPool.h"
#include "platform/systemd/BusWorks.h"
#include "platform/systemd/UnitHandles.h"
#include "platform/systemd/UnitWatch.h"

namespace zelkor {

class TSystemdServiceManager final : public TServiceManager {
 public:
  // The connector is for tests; the platform backend uses the real one.
  TSystemdServiceManager();
  explicit TSystemdServiceManager(TBusConnectionPool::TConnector connector);
  ~TSystemdServiceManager() override;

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
  // Every state in one call and every path in one call each, all sent at once (see UnitReadings.h).
  std::unique_ptr<TPendingReadings> BeginReadings(const std::optional<std::string>& machine,
                                                  TReadingRequest request) override;
  // Each watched machine's manager pushes its watched units' changes over the machine's live
  // connection (see UnitWatch.h).
  void WatchServices(const std::vector<TWatchedService>& services) override;
  std::vector<TPushDescriptor> PushDescriptors() override;
  std::vector<TPushedState> TakePushedStates() override;

 private:
  // The calls the shared handles make, over sd-bus.
  struct TSdBusUnitCalls {
    using TConnection = TBusConnection;
    using TOutcome = TBusOutcome;
    static TBusOutcome ReadUnit(TBusConnection& connection, const std::string& unitName, const std::string& unitPath,
                                unsigned facts, TUnitReading& reading);
    static TBusOutcome RequestJob(TBusConnection& connection, const char* method, const std::string& unitName);
    static TBusOutcome FetchServiceUnits(TBusConnection& connection, std::vector<TServiceUnit>& units);
  };

  // Watches, on each machine's live connection, the units named for it; a watch on a connection
  // that is no longer the machine's live one is replaced (or dropped until there is one).
  void KeepWatchesInStep();

  TBusConnectionPool FPool;
  // The refresh batches under way, waited on together.
  TBusWorks FWorks;
  // Whether a refresh's batch may connect to machines itself, several at once; with a connector a
  // test put in place every connection is made through it.
  bool FConnectsAhead = false;
  TUnitHandles<TSdBusUnitCalls> FHandles;
  // The units to watch by machine, and the watches of the machines with a live connection.
  std::map<std::string, std::set<std::string>> FWatched;
  std::map<std::string, std::unique_ptr<TUnitWatch>> FWatches;
};

}  // namespace zelkor
