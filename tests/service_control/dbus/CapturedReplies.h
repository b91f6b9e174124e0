// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replies of a real systemd manager (tests/data/dbus), to the calls made in capture-replies'
// order: Hello (serial 1), ListUnitsByNames (2), GetUnit of an absent unit (3), Get ActiveState (4),
// Get ExecStart (5), ListUnits (6).

#include <cstdint>
#include <string_view>
#include <vector>

namespace zelkor::testing {

const std::vector<std::uint8_t>& CapturedReply(std::string_view name);

}  // namespace zelkor::testing
