#include "platform/ServiceManager.h"

namespace zelkor {
namespace {

TServiceManager* OverrideManager = nullptr;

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

TScopedServiceManager::TScopedServiceManager(TServiceManager& manager) : FPrevious(OverrideManager) {
  OverrideManager = &manager;
}

TScopedServiceManager::~TScopedServiceManager() { OverrideManager = FPrevious; }

}  // namespace zelkor
