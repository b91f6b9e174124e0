// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Closes a manager or service handle on every path out of an operation.

#include "platform/ServiceManager.h"

namespace zelkor {

class TScopedScHandle {
 public:
  TScopedScHandle(TServiceManager& manager, ScHandle handle) : FManager(manager), FHandle(handle) {}
  ~TScopedScHandle() {
    if (FHandle != NoScHandle) FManager.Close(FHandle);
  }
  TScopedScHandle(const TScopedScHandle&) = delete;
  TScopedScHandle& operator=(const TScopedScHandle&) = delete;

  explicit operator bool() const { return FHandle != NoScHandle; }
  ScHandle Get() const { return FHandle; }

 private:
  TServiceManager& FManager;
  ScHandle FHandle;
};

}  // namespace zelkor
