// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the user is asked to sign in to a Windows machine, and which logon its connections offer.
//
// A connection offers, in this order, the logon the user gave in this run, the one remembered in the
// desktop's keyring, or nothing (then the backend offers the user's Kerberos ticket). Only the
// user's own actions ask: while one runs (RunUserAction), the machines that refused it are asked for
// in the sign-in dialog and the action runs again; a refused password is asked for once more in the
// same action, with the server's reason under the fields. A timer's refresh never asks: until a
// machine takes a logon, its services read stopped and the back-off pauses it like an unreachable
// machine. "Cancel" leaves a machine alone for the timer's refreshes and for the rest of that
// action; the user's next own action that needs the machine asks again. A logon to remember goes to
// the keyring only once the machine took it, and a remembered logon that a machine refused is not
// offered again.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SignInView.h"
#include "platform/WindowsLogon.h"

namespace zelkor {

class TSignInKeeper : public TWindowsLogonKeeper {
 public:
  // How often one action asks for the same machine: once, and once more after a refused password.
  static constexpr int AsksPerAction = 2;

  TSignInKeeper(TSignInView& view, TLogonKeyring& keyring);

  std::optional<TWindowsLogon> LogonFor(const std::string& server) override;
  void LogonAnswered(const std::string& server, TLogonOutcome outcome, const TLogonRefusal& refusal) override;

  // Runs one of the user's own actions. Before it runs again after a sign-in, `signedIn` hears the
  // machine ("\\server") the user signed in to, so that what the action shows is read afresh. An
  // action run from inside another one is part of it.
  void RunUserAction(const std::function<void()>& action,
                     const std::function<void(const std::string& machine)>& signedIn = {});

 private:
  struct TServer {
    std::optional<TWindowsLogon> Logon;  // what its connections offer
    bool LookedUp = false;               // the keyring was asked for it in this run
    bool InKeyring = false;              // the keyring holds a logon for it
    bool RememberWhenTaken = false;      // the logon goes to the keyring once the server takes it
    bool LeftAlone = false;              // the user chose "Cancel" (the timer's refreshes offer nothing)
    bool Taken = false;                  // its last answer took what was offered
    TWindowsLogon LastRefused;           // its password is never kept
    std::string RefusalReason;           // why it refused the logon last offered ("" for none offered)
  };

  // Asks the user for each machine the action's run was refused by, but those the user cancelled in
  // this action; gives those signed in to.
  std::vector<std::string> AskForRefused(std::map<std::string, int>& asks, std::set<std::string>& cancelled);

  TSignInView& FView;
  TLogonKeyring& FKeyring;
  // The backend may ask from the thread of its readings.
  std::mutex FMutex;
  std::map<std::string, TServer> FServers;
  bool FInAction = false;
  // The servers that refused while the current action ran, in the order they refused.
  std::vector<std::string> FRefusedInAction;
};

// Puts the keeper in place for the backend and for RunUserAction; takes it away when it ends.
class TScopedSignInKeeper {
 public:
  explicit TScopedSignInKeeper(TSignInKeeper& keeper);
  ~TScopedSignInKeeper();
  TScopedSignInKeeper(const TScopedSignInKeeper&) = delete;
  TScopedSignInKeeper& operator=(const TScopedSignInKeeper&) = delete;

 private:
  TSignInKeeper* FPrevious;
  TWindowsLogonKeeper* FPreviousLogonKeeper;
};

// Runs one of the user's own actions through the keeper in place, or simply runs it without one
// (the Windows program signs in with the user's own session).
void RunUserAction(const std::function<void()>& action,
                   const std::function<void(const std::string& machine)>& signedIn = {});

// "\\server" for the server a keeper is asked about.
std::string MachineOfServer(const std::string& server);

}  // namespace zelkor
