// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in for a remote manager, on the other end of a socket pair: it answers the calls of this
// backend (the two lists, Properties.Get, Ping) with replies of a test's sizes, hostile ones
// included, from a thread of its own; it keeps the match rules it is given and sends the unit
// signals a test asks for, as a machine's bus and manager would.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/systemd/BusConnection.h"

namespace zelkor::testing {

// A unit's PropertiesChanged for the peer to send: its object, the sender it claims and its states.
struct TFakeUnitSignal {
  std::string Path;
  std::string Sender;
  std::string ActiveState;
  std::string SubState;
};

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

  // As the bus and the manager of a machine: the unique name that owns the manager's name, the
  // match rules in force and whether Subscribe was asked (the watch of pushed changes).
  static constexpr char ManagerOwner[] = ":1.7";
  std::set<std::string> Rules() const;
  bool Subscribed() const;
  std::size_t OwnerQuestions() const { return FOwnerQuestions; }
  // Sends the signal from the peer's thread, soon.
  void Emit(TFakeUnitSignal signal);

 private:
  static int Answer(sd_bus_message* call, void* userdata, sd_bus_error* error);
  void Serve();

  TFakeManagerReplies FReplies;
  TSdBusPtr FServer;
  std::unique_ptr<TBusConnection> FConnection;
  std::atomic<bool> FStop{false};
  std::atomic<std::size_t> FGetCalls{0};
  std::atomic<std::size_t> FOwnerQuestions{0};
  mutable std::mutex FLock;
  std::set<std::string> FRules;
  bool FSubscribed = false;
  std::vector<TFakeUnitSignal> FToEmit;
  std::thread FThread;
};

}  // namespace zelkor::testing
