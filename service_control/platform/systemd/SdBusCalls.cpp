// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/SdBusCalls.h"

namespace zelkor {
namespace {

// Appends one argument by its signature: a text or object path as one basic value of the type
// value.Type() gives, an array of texts as an array container of strings; any other signature
// appends nothing and reads as failure.
bool Append(sd_bus_message* message, const TDBusValue& value) {
  if (value.Signature == "s" || value.Signature == "o") {
    return sd_bus_message_append_basic(message, value.Type(), value.Text.c_str()) >= 0;
  }
  if (value.Signature == "as") {
    if (sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, "s") < 0) return false;
    for (const TDBusValue& entry : value.Items) {
      if (sd_bus_message_append_basic(message, SD_BUS_TYPE_STRING, entry.Text.c_str()) < 0) return false;
    }
    return sd_bus_message_close_container(message) >= 0;
  }
  return false;
}

}  // namespace

TSdBusMessagePtr NewSdBusCall(sd_bus* bus, const TDBusCall& call, int* failure) {
  // Reset first, so that a caller can tell a failed append or authorization flag (left at 0) from
  // a failed message creation (negative).
  if (failure != nullptr) *failure = 0;
  sd_bus_message* rawCall = nullptr;
  const int made = sd_bus_message_new_method_call(bus, &rawCall, call.Destination.c_str(), call.Path.c_str(),
                                                  call.Interface.c_str(), call.Member.c_str());
  if (made < 0) {
    if (failure != nullptr) *failure = made;
    return nullptr;
  }
  // Owned from here, so every early return below releases the half-built message.
  TSdBusMessagePtr message(rawCall);
  for (const TDBusValue& argument : call.Arguments) {
    if (!Append(message.get(), argument)) return nullptr;
  }
  // Set only for calls that ask for it, such as UnitJobCall's, letting the manager ask the user to
  // authorize the job.
  if (call.AllowInteractiveAuthorization && sd_bus_message_set_allow_interactive_authorization(message.get(), 1) < 0) {
    return nullptr;
  }
  return message;
}

}  // namespace zelkor
