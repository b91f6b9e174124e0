// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the texts of sd-bus replies within the bounds of ReplyBounds.h. A reply beyond a bound is
// no answer at all: the connection is dropped (TBusConnection::Drop) and the call reads as failed.

#include <cstddef>
#include <string>

#include "platform/systemd/ReplyBounds.h"
#include "platform/systemd/SdBus.h"

namespace zelkor {

// Reads one value of type "s" or "o" into text when it holds at most limit bytes.
TReplyText ReadBoundedText(sd_bus_message* reply, char type, std::size_t limit, std::string& text);

// Whether a text the sd-bus library handed out holds at most limit bytes (looks no further).
bool FitsBound(const char* text, std::size_t limit = MaximumReplyTextBytes);

}  // namespace zelkor
