// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owning wrappers for the sd-bus objects this backend holds, so each is released on every path.

#include <systemd/sd-bus.h>

#include <memory>

namespace zelkor {

struct TSdBusCloser {
  // No flush: every call of this backend waits for its reply, so nothing is left to send, and a
  // flush towards a peer that stopped reading could block.
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using TSdBusPtr = std::unique_ptr<sd_bus, TSdBusCloser>;

struct TSdBusMessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using TSdBusMessagePtr = std::unique_ptr<sd_bus_message, TSdBusMessageUnref>;

struct TSdBusSlotUnref {
  // Unreferencing the slot of a call still in flight cancels it: its callback never runs.
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using TSdBusSlotPtr = std::unique_ptr<sd_bus_slot, TSdBusSlotUnref>;

class TSdBusError {
 public:
  TSdBusError() = default;
  ~TSdBusError() { sd_bus_error_free(&FError); }
  TSdBusError(const TSdBusError&) = delete;
  TSdBusError& operator=(const TSdBusError&) = delete;

  sd_bus_error* Get() { return &FError; }
  bool HasName(const char* name) const { return sd_bus_error_has_name(&FError, name) > 0; }

 private:
  sd_bus_error FError = SD_BUS_ERROR_NULL;
};

}  // namespace zelkor
