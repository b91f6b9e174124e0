// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calls of SystemdCalls.h as sd-bus messages, so that this backend sends exactly the calls the
// bridged one sends.

#include "dbus/DBusClient.h"
#include "platform/systemd/SdBus.h"

namespace zelkor {

// The message of call on bus, or nothing when it cannot be made; failure, when given, then holds
// sd-bus's negative result of making the message (0 when an argument could not be appended).
// Arguments may be texts, object paths and arrays of texts.
TSdBusMessagePtr NewSdBusCall(sd_bus* bus, const TDBusCall& call, int* failure = nullptr);

}  // namespace zelkor
