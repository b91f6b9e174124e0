// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One service's state or path through the single operations of the boundary, on an open manager:
// what a question about one service and the default batch of a refresh both read.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ServiceManager.h"

namespace zelkor {

// The service's dwCurrentState, or nothing when it cannot be opened for a status query or the query
// fails.
std::optional<std::uint32_t> ReadCurrentState(TServiceManager& platform, ScHandle manager,
                                              const std::string& serviceName);

// The executable path exactly as the manager stores it; empty on every failure.
std::string ReadExePath(TServiceManager& platform, ScHandle manager, const std::string& serviceName);

}  // namespace zelkor
