// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RoutedServiceManager.h"

#include <utility>

namespace zelkor {

// Both backends are owned here; routedKind and naming are kept only so that BackendOf can read
// each machine's name the same way on every call.
TRoutedServiceManager::TRoutedServiceManager(TMachineRouteKind routedKind, std::unique_ptr<TServiceManager> routed,
                                             std::unique_ptr<TServiceManager> others, TMachineNaming naming)
    : FRoutedKind(routedKind), FNaming(naming), FRouted(std::move(routed)), FOthers(std::move(others)) {}

// Any handle a caller left open is closed here through the backend that made it; the backends are
// members, so they are still alive while this body runs.
TRoutedServiceManager::~TRoutedServiceManager() {
  for (const auto& [handle, routed] : FHandles) routed.Backend->Close(routed.Handle);
}

// A null machine, the local one, always goes to FOthers; a named machine goes to FRouted only when
// its name reads as FRoutedKind.
TServiceManager& TRoutedServiceManager::BackendOf(const std::optional<std::string>& machine) {
  const bool routed = machine && RouteToMachine(*machine, FNaming).Kind == FRoutedKind;
  return routed ? *FRouted : *FOthers;
}

// A failed open passes NoScHandle through without a map entry, so callers still test against
// NoScHandle. Numbers come from pre-incrementing FLastHandle from NoScHandle: the first handle is
// 1, the next 2, and a closed number is never given out again.
ScHandle TRoutedServiceManager::Wrap(TServiceManager& backend, ScHandle handle) {
  if (handle == NoScHandle) return NoScHandle;
  const ScHandle routed = ++FLastHandle;
  FHandles.emplace(routed, TRouted{&backend, handle});
  return routed;
}

// Gives nullptr for a number never given out or already closed, which every forwarding method
// turns into its own failure answer without calling a backend.
const TRoutedServiceManager::TRouted* TRoutedServiceManager::Find(ScHandle handle) const {
  const auto found = FHandles.find(handle);
  return found == FHandles.end() ? nullptr : &found->second;
}

ScHandle TRoutedServiceManager::OpenManager(const std::optional<std::string>& machine, std::uint32_t access) {
  TServiceManager& backend = BackendOf(machine);
  return Wrap(backend, backend.OpenManager(machine, access));
}

// The service handle is opened by the backend that made the manager handle and wrapped for that
// same backend.
ScHandle TRoutedServiceManager::OpenServiceHandle(ScHandle manager, const std::string& serviceName,
                                                  std::uint32_t access) {
  const TRouted* routed = Find(manager);
  if (routed == nullptr) return NoScHandle;
  return Wrap(*routed->Backend, routed->Backend->OpenServiceHandle(routed->Handle, serviceName, access));
}

std::optional<std::uint32_t> TRoutedServiceManager::QueryCurrentState(ScHandle service) {
  const TRouted* routed = Find(service);
  return routed == nullptr ? std::nullopt : routed->Backend->QueryCurrentState(routed->Handle);
}

bool TRoutedServiceManager::RequestStart(ScHandle service) {
  const TRouted* routed = Find(service);
  return routed != nullptr && routed->Backend->RequestStart(routed->Handle);
}

bool TRoutedServiceManager::RequestControl(ScHandle service, std::uint32_t control) {
  const TRouted* routed = Find(service);
  return routed != nullptr && routed->Backend->RequestControl(routed->Handle, control);
}

std::optional<TEnumPage> TRoutedServiceManager::Enumerate(ScHandle manager, std::uint32_t serviceType,
                                                          std::uint32_t serviceState, std::uint32_t bufferSize,
                                                          std::uint32_t resumeHandle) {
  const TRouted* routed = Find(manager);
  if (routed == nullptr) return std::nullopt;
  return routed->Backend->Enumerate(routed->Handle, serviceType, serviceState, bufferSize, resumeHandle);
}

bool TRoutedServiceManager::QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                                        std::string& binaryPathName) {
  const TRouted* routed = Find(service);
  return routed != nullptr && routed->Backend->QueryConfig(routed->Handle, bufferSize, bytesNeeded, binaryPathName);
}

// The entry is copied before it is erased, because erasing invalidates found. A second Close of
// the same number finds nothing and never reaches a backend.
void TRoutedServiceManager::Close(ScHandle handle) {
  const auto found = FHandles.find(handle);
  if (found == FHandles.end()) return;
  const TRouted routed = found->second;
  FHandles.erase(found);
  routed.Backend->Close(routed.Handle);
}

// The batch is handed whole to one backend; the handles it uses are that backend's own and never
// enter FHandles.
std::unique_ptr<TPendingReadings> TRoutedServiceManager::BeginReadings(const std::optional<std::string>& machine,
                                                                      TReadingRequest request) {
  return BackendOf(machine).BeginReadings(machine, std::move(request));
}

// Both backends are called on every call, even with an empty list, so a backend whose services all
// left the set learns that it should drop them.
void TRoutedServiceManager::WatchServices(const std::vector<TWatchedService>& services) {
  std::vector<TWatchedService> routed;
  std::vector<TWatchedService> others;
  for (const TWatchedService& service : services) {
    (&BackendOf(service.Machine) == FRouted.get() ? routed : others).push_back(service);
  }
  FRouted->WatchServices(routed);
  FOthers->WatchServices(others);
}

// The routed backend's descriptors come first, then the other backend's.
std::vector<TPushDescriptor> TRoutedServiceManager::PushDescriptors() {
  std::vector<TPushDescriptor> descriptors = FRouted->PushDescriptors();
  for (const TPushDescriptor& descriptor : FOthers->PushDescriptors()) descriptors.push_back(descriptor);
  return descriptors;
}

std::vector<TPushedState> TRoutedServiceManager::TakePushedStates() {
  std::vector<TPushedState> changes = FRouted->TakePushedStates();
  for (TPushedState& change : FOthers->TakePushedStates()) changes.push_back(std::move(change));
  return changes;
}

}  // namespace zelkor
