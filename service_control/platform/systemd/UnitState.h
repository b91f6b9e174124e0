#pragma once
// How a systemd unit's activation state reads as a Windows service state.

#include <cstdint>
#include <string_view>

namespace zelkor {

// active, reloading -> running; inactive, failed -> stopped; activating -> start pending;
// deactivating -> stop pending; anything else (maintenance, refreshing, states not yet invented)
// -> stopped. One exception: a unit "activating" in sub-state "auto-restart" has ended and only
// waits for its restart timer, so it reads stopped: that is what it is, and a start request for it
// is honoured at once instead of being refused as a request for a service that is still starting.
std::uint32_t ServiceStateOfUnit(std::string_view activeState, std::string_view subState);

// Whether the sub-state can change the answer for this active state (so it is worth asking for).
bool SubStateMatters(std::string_view activeState);

}  // namespace zelkor
