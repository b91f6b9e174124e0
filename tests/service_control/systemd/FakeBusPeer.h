// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in for a remote manager, on the other end of a socket pair: it answers the calls of this
// backend (the two lists, Properties.Get, Ping) with replies of a test's sizes, hostile ones
// included, from a thread of its own.

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

#include "platform/systemd/BusConnection.h"

namespace zelkor::testing {

struct TFakeManagerReplies {
  std::size_t LoadedUnits = 0;
  std::size_t UnitFiles = 0;
  std::size_t NameBytes = 8;  // of each unit name before ".service"
  std::size_t DescriptionBytes = 8;
  std::size_t ExecArguments = 2;
  std::size_t ExecArgumentBytes = 8;
};

class TFakeBusPeer {
 public:
  explicit TFakeBusPeer(TFakeManagerReplies replies);
  ~TFakeBusPeer();
  TFakeBusPeer(const TFakeBusPeer&) = delete;
  TFakeBusPeer& operator=(const TFakeBusPeer&) = delete;

  // The backend's end, made once.
  TBusConnection& Connection() { return *FConnection; }
  // Properties.Get calls answered so far.
  std::size_t GetCalls() const { return FGetCalls; }

 private:
  static int Answer(sd_bus_message* call, void* userdata, sd_bus_error* error);
  void Serve();

  TFakeManagerReplies FReplies;
  TSdBusPtr FServer;
  std::unique_ptr<TBusConnection> FConnection;
  std::atomic<bool> FStop{false};
  std::atomic<std::size_t> FGetCalls{0};
  std::thread FThread;
};

}  // namespace zelkor::testing
