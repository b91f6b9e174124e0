// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One live connection to the service manager of one machine, shared by every handle opened on it.

#include <chrono>
#include <memory>
#include <string>

#include "platform/systemd/CallLimits.h"
#include "platform/systemd/SdBus.h"

namespace zelkor {

class TSshLog;

// How one call to the manager ended.
enum class TBusOutcome {
  Ok,
  // The manager answered with an error (no such unit, access denied, ...); the connection is fine.
  Refused,
  // The connection broke or the answer did not come in time: the connection is marked failed.
  ConnectionLost,
};

class TBusConnection {
 public:
  TBusConnection(std::string machine, TSdBusPtr bus);
  ~TBusConnection();
  TBusConnection(const TBusConnection&) = delete;
  TBusConnection& operator=(const TBusConnection&) = delete;

  const std::string& Machine() const { return FMachine; }
  sd_bus* Bus() const { return FBus.get(); }

  // Takes in what the peer sent meanwhile without waiting (a hang-up above all) and tells whether
  // the connection can still be used.
  bool IsUsable();

  // Sorts the negative result of a call: a failure of the connection itself marks it failed, so the
  // next open makes a new one; an error answer of the manager leaves it alone.
  TBusOutcome ClassifyFailure(int result);

  // Gives up on the connection at once, for a peer whose reply went beyond what this program takes
  // (ReplyLimits.h): every later call on it fails, and the next open makes a new one. Gives
  // ConnectionLost, for the caller to pass on.
  TBusOutcome Drop();

  // The file ssh writes its messages to, kept for as long as the connection lives.
  void KeepSshLog(std::unique_ptr<TSshLog> log);
  // ssh's last words ("" for a local connection, or when ssh said nothing).
  std::string LastWords() const;

 private:
  std::string FMachine;
  TSdBusPtr FBus;
  bool FFailed = false;
  std::unique_ptr<TSshLog> FSshLog;
};

}  // namespace zelkor
