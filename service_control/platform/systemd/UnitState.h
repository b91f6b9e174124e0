// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a systemd unit's activation state reads as a Windows service state.

#include <cstdint>
#include <string_view>

namespace zelkor {

// active, reloading -> running; inactive, failed -> stopped; activating -> start pending;
// deactivating -> stop pending; anything else (maintenance, refreshing, states not yet invented)
// -> stopped. Two refinements:
// - a unit "activating" in sub-state "auto-restart" has ended and only waits for its restart timer,
//   so it reads stopped: that is what it is, and a start request for it is honoured at once instead
//   of being refused as a request for a service that is still starting;
// - a start job queued for an inactive unit, or a stop job for an active one, reads start or stop
//   pending. The manager answers a start or stop request as soon as it has queued the job, before
//   the unit's own state moves, whereas a Windows manager's service is pending from that moment on:
//   a state read right after a request must not show the state the request is ending.
// jobType is the type of the unit's queued job, empty when it has none.
std::uint32_t ServiceStateOfUnit(std::string_view activeState, std::string_view subState,
                                 std::string_view jobType = {});

}  // namespace zelkor
