// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ServiceManager.h"

namespace zelkor {
namespace {

TServiceManager* OverrideManager = nullptr;
std::uint64_t Generation = 0;

TServiceManager& PlatformManager() {
  // Made on first use and kept for the life of the process: a backend may hold live connections
  // that every later operation reuses.
  static const std::unique_ptr<TServiceManager> Manager = CreatePlatformServiceManager();
  return *Manager;
}

}  // namespace

TServiceManager& CurrentServiceManager() {
  return OverrideManager != nullptr ? *OverrideManager : PlatformManager();
}

std::uint64_t ServiceManagerGeneration() { return Generation; }

TScopedServiceManager::TScopedServiceManager(TServiceManager& manager) : FPrevious(OverrideManager) {
  OverrideManager = &manager;
  ++Generation;
}

TScopedServiceManager::~TScopedServiceManager() {
  OverrideManager = FPrevious;
  ++Generation;
}

}  // namespace zelkor
