// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The changes a backend pushes, taken as the program's event loop takes them: waiting on the
// backend's descriptors, never asking the manager.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ServiceManager.h"

namespace zelkor::testing {

// Whether the unit's change to the state was pushed within the limit.
inline bool WaitForPushedState(TServiceManager& manager, const std::string& machine, const std::string& unit,
                               std::uint32_t state, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (const TPushedState& change : manager.TakePushedStates()) {
      if (change.Machine == machine && change.ServiceName == unit && change.State == state) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::vector<pollfd> descriptors;
    for (const TPushDescriptor& descriptor : manager.PushDescriptors()) {
      descriptors.push_back({descriptor.Descriptor, static_cast<short>(POLLIN | (descriptor.Write ? POLLOUT : 0)), 0});
    }
    if (descriptors.empty()) return false;
    poll(descriptors.data(), descriptors.size(), static_cast<int>(left.count()));
  }
}

}  // namespace zelkor::testing
