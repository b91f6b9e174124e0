// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The handles of a systemd backend and what each call of the boundary does with them, whichever
// transport carries the calls: what a handle holds, which facts an open reads, what a state query,
// a start or stop, a listing and a configuration query answer. A backend gives its connection type
// and its three calls (Calls below) and keeps only how it reaches a machine.
//
// Calls provides:
//   using TConnection = …;  using TOutcome = …;  (an enum with Ok and ConnectionLost)
//   static TOutcome ReadUnit(TConnection&, const std::string& unitName, const std::string& unitPath,
//                            unsigned facts, TUnitReading& reading);
//   static TOutcome RequestJob(TConnection&, const char* method, const std::string& unitName);
//   static TOutcome FetchServiceUnits(TConnection&, std::vector<TServiceUnit>& units);

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/EnumPaging.h"
#include "platform/ServiceManager.h"
#include "platform/systemd/BoundaryAnswers.h"
#include "platform/systemd/ExecPath.h"
#include "platform/systemd/ServiceUnitMerge.h"
#include "platform/systemd/UnitFacts.h"
#include "platform/systemd/UnitNames.h"

namespace zelkor {

template <class Calls>
class TUnitHandles {
 public:
  using TConnection = typename Calls::TConnection;
  using TOutcome = typename Calls::TOutcome;

  // A manager handle on the machine's connection; none without one.
  ScHandle OpenManager(std::shared_ptr<TConnection> connection) {
    if (!connection) return NoScHandle;
    return Remember(TManagerHandle{std::move(connection), std::nullopt, 0, 0});
  }

  // The access mask is never checked (D-Bus has no open-time access check), only read for what to
  // fetch now, along with the load state, in one round trip.
  ScHandle OpenServiceHandle(ScHandle manager, const std::string& serviceName, std::uint32_t access) {
    TManagerHandle* managerHandle = FindManager(manager);
    if (managerHandle == nullptr || !IsServiceKeyName(serviceName)) return NoScHandle;
    const std::string path = UnitObjectPath(serviceName);
    TUnitReading reading;
    if (Calls::ReadUnit(*managerHandle->Connection, serviceName, path, FactsForAccess(access), reading) ==
        TOutcome::ConnectionLost) {
      return NoScHandle;
    }
    if (!reading.LoadState || IsUnknownUnit(*reading.LoadState)) return NoScHandle;

    TServiceHandle serviceHandle{managerHandle->Connection, serviceName, path, ServiceStateOf(reading), std::nullopt};
    if (reading.ExecStart) serviceHandle.BinaryPath = FormatExecPath(*reading.ExecStart);
    return Remember(std::move(serviceHandle));
  }

  std::optional<std::uint32_t> QueryCurrentState(ScHandle service) {
    TServiceHandle* serviceHandle = FindService(service);
    if (serviceHandle == nullptr) return std::nullopt;
    if (serviceHandle->StateReadAtOpen) return std::exchange(serviceHandle->StateReadAtOpen, std::nullopt);
    TUnitReading reading;
    if (Calls::ReadUnit(*serviceHandle->Connection, serviceHandle->UnitName, serviceHandle->UnitPath,
                        UnitActiveState, reading) != TOutcome::Ok) {
      return std::nullopt;
    }
    return ServiceStateOf(reading);
  }

  bool RequestStart(ScHandle service) { return RequestJob(service, "StartUnit"); }

  // Stopping is the only control a unit answers.
  bool RequestControl(ScHandle service, std::uint32_t control) {
    return control == sc::ControlStop && RequestJob(service, "StopUnit");
  }

  std::optional<TEnumPage> Enumerate(ScHandle manager, std::uint32_t serviceType, std::uint32_t serviceState,
                                     std::uint32_t bufferSize, std::uint32_t resumeHandle) {
    TManagerHandle* managerHandle = FindManager(manager);
    if (managerHandle == nullptr) return std::nullopt;
    // Every service unit stands for a Win32 service; asking for drivers alone finds none.
    if ((serviceType & sc::TypeWin32) == 0) return TEnumPage{};
    const bool sameListing = managerHandle->Listing && managerHandle->ListingType == serviceType &&
                             managerHandle->ListingState == serviceState;
    if (resumeHandle == 0 || !sameListing) {
      std::vector<TServiceUnit> units;
      if (Calls::FetchServiceUnits(*managerHandle->Connection, units) != TOutcome::Ok) return std::nullopt;
      managerHandle->Listing = EnumEntriesOf(units, serviceState);
      managerHandle->ListingType = serviceType;
      managerHandle->ListingState = serviceState;
    }
    return CutEnumPage(*managerHandle->Listing, bufferSize, resumeHandle);
  }

  bool QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                   std::string& binaryPathName) {
    TServiceHandle* serviceHandle = FindService(service);
    if (serviceHandle == nullptr) return false;
    if (!serviceHandle->BinaryPath) {
      TUnitReading reading;
      if (Calls::ReadUnit(*serviceHandle->Connection, serviceHandle->UnitName, serviceHandle->UnitPath,
                          UnitExecStart, reading) != TOutcome::Ok) {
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

  void Close(ScHandle handle) { FHandles.erase(handle); }

 private:
  struct TManagerHandle {
    std::shared_ptr<TConnection> Connection;
    // The listing of the first enumeration call, which later calls with a resume position page
    // through, so that the pages fit together even when units come and go in between.
    std::optional<std::vector<TEnumEntry>> Listing;
    std::uint32_t ListingType = 0;
    std::uint32_t ListingState = 0;
  };
  struct TServiceHandle {
    std::shared_ptr<TConnection> Connection;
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

  bool RequestJob(ScHandle service, const char* method) {
    TServiceHandle* serviceHandle = FindService(service);
    if (serviceHandle == nullptr) return false;
    return Calls::RequestJob(*serviceHandle->Connection, method, serviceHandle->UnitName) == TOutcome::Ok;
  }

  ScHandle Remember(std::variant<TManagerHandle, TServiceHandle> handle) {
    ++FLastHandle;
    if (FLastHandle == NoScHandle) ++FLastHandle;
    FHandles.emplace(FLastHandle, std::move(handle));
    return FLastHandle;
  }
  TManagerHandle* FindManager(ScHandle handle) {
    const auto found = FHandles.find(handle);
    return found == FHandles.end() ? nullptr : std::get_if<TManagerHandle>(&found->second);
  }
  TServiceHandle* FindService(ScHandle handle) {
    const auto found = FHandles.find(handle);
    return found == FHandles.end() ? nullptr : std::get_if<TServiceHandle>(&found->second);
  }

  std::map<ScHandle, std::variant<TManagerHandle, TServiceHandle>> FHandles;
  ScHandle FLastHandle = NoScHandle;
};

}  // namespace zelkor
