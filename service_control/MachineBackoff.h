// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How often a remote machine that could not be reached is asked again.
//
// Every operation blocks its caller (the user-interface thread) until the machine answers or the
// platform's connection attempt gives up, which takes seconds for a dead host (ssh's connect
// timeout, Windows' RPC timeouts). A machine whose last attempt failed is therefore left alone for
// a pause that starts at one refresh period and doubles with every further failed attempt, up to a
// few minutes; meanwhile its operations give at once what an unreachable machine gives. The first
// attempt that succeeds ends the pause.
//
// The local machine ("") never pauses: it answers at once or fails at once, and a manager that
// comes back should be seen at the next refresh.

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelkor {

class TMachineBackoff {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  // One refresh period: a failed machine misses at least the next refresh.
  static constexpr std::chrono::seconds FirstPause{30};
  // The longest pause: a machine that answers again is seen within this (plus one refresh).
  static constexpr std::chrono::seconds LongestPause{240};

  explicit TMachineBackoff(TClock clock = &std::chrono::steady_clock::now);

  // Whether an operation that runs on schedule may try the machine now.
  bool MayTry(const std::string& machine) const;

  // How an attempt to reach the machine ended. Call right after the attempt: the pause runs from
  // its end, so a slow timeout does not use up the pause. A failure of an attempt made during the
  // pause (an explicit listing) starts the same pause afresh rather than growing it.
  void Failed(const std::string& machine);
  void Answered(const std::string& machine);
  // The user just signed in to the machine: the pause of its refused attempts is over at once.
  void Forget(const std::string& machine);
  // The user declined to sign in to the machine: operations on schedule leave it alone for the rest
  // of the run (a connection attempt could only be refused), until one that the user asks for gets in.
  void LeaveAlone(const std::string& machine);

  // The machines whose pause began since the last call (they had answered, or had never been tried,
  // before), in name order; the call forgets them. A pause that ends before it is taken is not told:
  // the machine answers again. A failure after a pause ran out begins none: the machine has stayed
  // out of reach all along.
  std::vector<std::string> TakeNewlyPaused();

 private:
  struct TPause {
    std::chrono::seconds Length;
    std::chrono::steady_clock::time_point Until;
  };

  TClock FClock;
  std::map<std::string, TPause> FPauses;
  std::set<std::string> FLeftAlone;
  std::set<std::string> FNewlyPaused;
};

// The back-off every service-control operation consults: a process-wide one, started afresh
// whenever a different service manager is put in place (what one manager could not reach says
// nothing about another), unless a test put its own in place with TScopedMachineBackoff.
TMachineBackoff& CurrentMachineBackoff();

class TScopedMachineBackoff {
 public:
  explicit TScopedMachineBackoff(TMachineBackoff& backoff);
  ~TScopedMachineBackoff();
  TScopedMachineBackoff(const TScopedMachineBackoff&) = delete;
  TScopedMachineBackoff& operator=(const TScopedMachineBackoff&) = delete;

 private:
  TMachineBackoff* FPrevious;
};

}  // namespace zelkor
