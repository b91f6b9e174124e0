// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logons of Windows machines kept in the desktop's keyring through the Secret Service
// (gnome-keyring, KWallet and the like), one item per server: the password is the secret, the
// server, domain and user name are its attributes. Without a keyring on the session bus nothing is
// found and nothing is kept.
//
// A keyring may take long to answer (it asks the user to unlock it) or never answer at all. Every
// call therefore goes out asynchronously and is waited for on the calling (UI) thread with the event
// loop running, so that the windows keep painting, and for at most Bound, which the program keeps
// itself: a keyring that has not answered by then is given up for the rest of the run. While one
// call waits, user input waits with it, the window's handlers are held (see HeldHandlers.h), and a
// call made from inside that wait all the same does not ask the keyring at all.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "SignInView.h"

namespace zelkor {

class TSecretServiceKeyring : public TLogonKeyring {
 public:
  // The schema name the items carry, as "xdg:schema" (e.g. for `secret-tool clear`).
  static constexpr const char* SchemaName = "org.zelkor.ServiceMonitor.WindowsLogon";
  // Long enough for the desktop to ask the user to unlock the keyring.
  static constexpr std::chrono::milliseconds DefaultBound{20000};
  // What the user is told, once per run, when a logon to remember could not be kept.
  static constexpr const char* NotKeptText =
      "The sign-in could not be kept in the desktop's keyring. It serves until the program ends.";

  // `notKept` is called the first time a logon to remember could not be kept (no keyring, an error,
  // no answer within the bound); never again in the run.
  explicit TSecretServiceKeyring(std::function<void()> notKept = {},
                                 std::chrono::milliseconds bound = DefaultBound);

  TKeyringLookup Lookup(const std::string& server) override;
  bool Store(const std::string& server, const TWindowsLogon& logon) override;
  void Forget(const std::string& server) override;

  void SetNotKept(std::function<void()> notKept) { FNotKept = std::move(notKept); }

 private:
  class TCall;
  // Whether a call may go to the keyring now: not from inside another one's wait, not after the
  // keyring failed to answer in time.
  bool MayAsk() const { return !FWaiting && !FGivenUp; }
  // Starts what `start` sends and waits for its callback until `deadline`; false when it did not
  // come in time (the call is then cancelled and its answer, should it come, thrown away).
  bool Await(TCall& call, std::chrono::steady_clock::time_point deadline);
  bool ForgetUntil(const std::string& server, std::chrono::steady_clock::time_point deadline);
  void TellNotKept();

  std::function<void()> FNotKept;
  std::chrono::milliseconds FBound;
  bool FWaiting = false;
  bool FGivenUp = false;
  bool FToldNotKept = false;
};

}  // namespace zelkor
