// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One manager over two backends, chosen for each machine by its name alone (MachineRoute.h): the
// machines of one kind to one backend, every other machine to the other (on Linux, Windows machines
// to their own protocol and the rest to systemd; on Windows, ssh hosts to systemd over ssh and the
// rest to the Service Control Manager). Its handles are its own numbers, each remembering the
// backend that made it, so a handle of one backend never reaches the other.

#include <map>
#include <memory>

#include "platform/MachineRoute.h"
#include "platform/ServiceManager.h"

namespace zelkor {

class TRoutedServiceManager final : public TServiceManager {
 public:
  // The machines whose names read as routedKind (in the naming convention given) go to routed.
  TRoutedServiceManager(TMachineRouteKind routedKind, std::unique_ptr<TServiceManager> routed,
                        std::unique_ptr<TServiceManager> others, TMachineNaming naming = ThisSystemsNaming);
  ~TRoutedServiceManager() override;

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
  // Each backend is told of its own machines' services; their descriptors and changes are joined.
  void WatchServices(const std::vector<TWatchedService>& services) override;
  std::vector<TPushDescriptor> PushDescriptors() override;
  std::vector<TPushedState> TakePushedStates() override;

 private:
  struct TRouted {
    TServiceManager* Backend = nullptr;
    ScHandle Handle = NoScHandle;
  };

  TServiceManager& BackendOf(const std::optional<std::string>& machine);
  ScHandle Wrap(TServiceManager& backend, ScHandle handle);
  const TRouted* Find(ScHandle handle) const;

  TMachineRouteKind FRoutedKind;
  TMachineNaming FNaming;
  std::unique_ptr<TServiceManager> FRouted;
  std::unique_ptr<TServiceManager> FOthers;
  std::map<ScHandle, TRouted> FHandles;
  ScHandle FLastHandle = NoScHandle;
};

}  // namespace zelkor
