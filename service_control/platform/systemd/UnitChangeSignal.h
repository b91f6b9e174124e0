// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What systemd's PropertiesChanged signal of a unit's object says about its activation state. The
// signal comes from the machine's manager, which may be another machine's: it is read within the
// bounds of ReplyLimits.h like any reply.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/systemd/ReplyLimits.h"

namespace zelkor {

struct TUnitChange {
  std::optional<std::string> ActiveState;
  std::optional<std::string> SubState;
  // The Job property was in the signal and names a job ("/" is none).
  bool JobQueued = false;
};

// Reads a PropertiesChanged signal (signature "sa{sv}as"): Read when it is of the interface
// org.freedesktop.systemd1.Unit, End when of another interface (nothing to read), Malformed when
// not of that signature or a known property has another type, TooLong when a text or the number of
// entries is beyond its bound.
TReplyText ParseUnitPropertiesChanged(sd_bus_message* signal, TUnitChange& change);

// The service state the change shows, by the rule a state reading follows (UnitState.h), or nothing
// when it cannot be told from the signal: either state missing, or a job queued for an active unit
// (a stop job would make it stop pending, a restart job leaves it running, and the signal does not
// say which).
std::optional<std::uint32_t> ServiceStateOfChange(const TUnitChange& change);

}  // namespace zelkor
