// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows backend: the Service Control Manager itself (advapi32), with names crossing as UTF-16.
//
// A start or a stop that the manager refuses for want of rights (an administrator's unelevated
// token, the usual case on Windows) is run once more elevated, through sc.exe and the UAC prompt,
// exactly as asked: refused when the service is opened with start or stop rights, the service is
// opened for its state alone and the request, if one is made, goes elevated; refused at the
// request itself, the request goes elevated. Only a start or a stop asks; reading states never does.

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ServiceManager.h"
#include "platform/win32/ScCommandLine.h"
#include "platform/win32/ServiceStatusNotices.h"

namespace zelkor {

class TWin32ServiceManager : public TServiceManager {
 public:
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
  std::unique_ptr<TPendingReadings> BeginReadings(const std::optional<std::string>& machine,
                                                TReadingRequest request) override;
  // The local machine's watched services through NotifyServiceStatusChangeW (see
  // ServiceStatusNotices.h); remote machines are left to the periodic readings.
  void WatchServices(const std::vector<TWatchedService>& services) override;
  std::vector<TPushedState> TakePushedStates() override;

 protected:
  // The manager's calls that a user's rights decide, each leaving its error for GetLastError. A test
  // build refuses them as the manager refuses a user who is not elevated.
  virtual SC_HANDLE CallOpenService(SC_HANDLE manager, const wchar_t* serviceName, DWORD access);
  virtual BOOL CallStartService(SC_HANDLE service);
  virtual BOOL CallControlService(SC_HANDLE service, DWORD control);
  // The refused action run elevated (the UAC prompt); true when it was done.
  virtual bool RunElevated(const std::string& machine, win32::TScAction action, const std::string& serviceName);

 private:
  // What an elevated run needs to know of a service opened for starting or stopping.
  struct TControlTarget {
    std::string Machine;  // "" for the local machine
    std::string ServiceName;
    bool RightsRefused = false;  // opened for its state alone: every request goes elevated
  };

  std::optional<TControlTarget> ControlTargetOf(ScHandle service) const;
  bool RequestOrElevate(ScHandle service, win32::TScAction action);

  // Filled for every open manager and every service opened with start or stop rights, emptied by
  // Close. Backend calls may come from more than one thread.
  mutable std::mutex FHandlesLock;
  std::map<ScHandle, std::string> FManagerMachines;
  std::map<ScHandle, TControlTarget> FControlTargets;
  // Only ever used from the thread of the message loop.
  TServiceStatusNotices FNotices;
};

}  // namespace zelkor
