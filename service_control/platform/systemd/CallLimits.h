// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long the calls to a manager may take, and how many may await their answers at once: the same
// whichever transport carries them (sd-bus here, the program's own D-Bus client over a byte stream).

#include <chrono>
#include <cstddef>

#include "platform/systemd/RemoteMachine.h"

namespace zelkor {

// How long one ordinary call may wait for its answer before the connection counts as failed.
inline constexpr std::chrono::seconds BusCallTimeout{10};

// A start or stop may wait while polkit's authentication agent asks the user for a password: long
// enough for a person to read the question and type, which no other call needs. (The manager's own
// wait for polkit may end sooner; its error then comes back as a refused request.)
inline constexpr std::chrono::seconds JobRequestTimeout{90};

// Setting up a connection and proving it with the manager's Ping: long enough for ssh's own connect
// timeout and the key exchange that follows it.
inline constexpr std::chrono::seconds ConnectionVerifyTimeout{RemoteConnectTimeoutSeconds + 5};

// Calls of one batch that await their answers at once: a system bus refuses more than 128 pending
// replies per connection by default. Every window of calls costs a round trip, so the bound stays
// as close under the bus's as leaves room for a stray call: a refresh of 200 services (one listing
// and 200 paths) then takes two windows instead of three.
inline constexpr std::size_t MaximumCallsInFlight = 120;

}  // namespace zelkor
