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
//   it along with the unit's load state, in one round trip (see TServiceHandle).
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
  void Close(ScHandle handle) override;
  // Every state in one call and every path in one call each, all sent at once (see UnitReadings.h).
  std::unique_ptr<TPendingReadings> BeginReadings(const std::optional<std::string>& machine,
                                                  TReadingRequest request) override;
  // Each watched machine's manager pushes its watched units' changes over the machine's live
  // connection (see UnitWatch.h).
  void WatchServices(const std::vector<TWatchedService>& services) override;
  std::vector<TPushDescriptor> PushDescriptors() override;
  std::vector<TPushedState> TakePushedStates() override;

 private:
  struct TManagerHandle {
    std::shared_ptr<TBusConnection> Connection;
    // The listing of the first enumeration call, which later calls with a resume position page
    // through, so that the pages fit together even when units come and go in between.
    std::optional<std::vector<TEnumEntry>> Listing;
    std::uint32_t ListingType = 0;
    std::uint32_t ListingState = 0;
  };
  struct TServiceHandle {
    std::shared_ptr<TBusConnection> Connection;
    std::string UnitName;
    std::string UnitPath;
    // The state read together with the load state when the handle was opened for status queries;
    // the first state query takes it (no time has passed in between: the caller opens a handle and
    // asks at once), every later one asks the manager again.
    std::optional<std::uint32_t> StateReadAtOpen;
    // The binary path, read at open for configuration queries or by the first of them: the size
    // probe and the query that follows it then see the same text.
    std::optional<std::string> BinaryPath;
  };

  // Watches, on each machine's live connection, the units named for it; a watch on a connection
  // that is no longer the machine's live one is replaced (or dropped until there is one).
  void KeepWatchesInStep();

  ScHandle Remember(std::variant<TManagerHandle, TServiceHandle> handle);
  TManagerHandle* FindManager(ScHandle handle);
  TServiceHandle* FindService(ScHandle handle);

  TBusConnectionPool FPool;
  // The refresh batches under way, waited on together.
  TBusWorks FWorks;
  // Whether a refresh's batch may connect to machines itself, several at once; with a connector a
  // test put in place every connection is made through it.
  bool FConnectsAhead = false;
  std::map<ScHandle, std::variant<TManagerHandle, TServiceHandle>> FHandles;
  // The units to watch by machine, and the watches of the machines with a live connection.
  std::map<std::string, std::set<std::string>> FWatched;
  std::map<std::string, std::unique_ptr<TUnitWatch>> FWatches;
  ScHandle FLastHandle = NoScHandle;
};

}  // namespace zelkor
