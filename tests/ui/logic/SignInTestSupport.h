// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests of the sign-in stand on: a service manager in memory whose "\\server" machines
// take a logon the way the Windows-machine backend's servers do, a scripted sign-in dialog and a
// keyring in memory.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FakeServiceManager.h"
#include "SignInView.h"
#include "platform/WindowsLogon.h"

namespace zelkor::testing {

// A connection to a Windows machine asks the keeper in place for a logon when it is made, offers
// it (or, without one, the user's Kerberos ticket), reports how the server answered, and is kept
// once the server took it. Until then the manager gives no handle.
class TWindowsMachinesManager : public TFakeServiceManager {
 public:
  struct TServer {
    std::optional<TWindowsLogon> Takes;  // the one logon the server takes
    bool TakesTicket = false;            // the user holds a Kerberos ticket it takes
    // Why it refuses a logon that is not the one it takes.
    TLogonRefusal Refusal{0xC000006D, "NT_STATUS_LOGON_FAILURE"};
  };
  std::map<std::string, TServer> Servers;  // by "server" of "\\server"
  // Each connection attempt to a server, with what it offered ("" for the ticket alone).
  std::vector<std::string> Offers;

  // The program ended: its connections went with it.
  void Disconnect() { FConnected.clear(); }

  ScHandle OpenManager(const std::optional<std::string>& machine, std::uint32_t access) override {
    const std::string name = machine.value_or("");
    if (name.rfind("\\\\", 0) == 0 && !FConnected.contains(name.substr(2))) {
      const std::string server = name.substr(2);
      const auto found = Servers.find(server);
      if (found == Servers.end()) return TFakeServiceManager::OpenManager(machine, access);  // unreachable
      TWindowsLogonKeeper* keeper = CurrentWindowsLogonKeeper();
      const std::optional<TWindowsLogon> logon = keeper != nullptr ? keeper->LogonFor(server) : std::nullopt;
      Offers.push_back(logon ? logon->Domain + "\\" + logon->User + ":" + logon->Password : "");
      const bool taken = logon ? logon == found->second.Takes : found->second.TakesTicket;
      const TLogonRefusal refusal = taken || !logon ? TLogonRefusal{} : found->second.Refusal;
      if (keeper != nullptr)
        keeper->LogonAnswered(server, taken ? TLogonOutcome::Accepted : TLogonOutcome::Refused, refusal);
      if (!taken) {
        NoteManagerTrouble(logon ? TTroubleKind::SignInRefused : TTroubleKind::NotSignedIn, refusal.StatusName,
                           refusal.Status);
        Calls.push_back({"OpenManager", machine, {}, access});
        return NoScHandle;
      }
      FConnected.insert(server);
    }
    return TFakeServiceManager::OpenManager(machine, access);
  }

 private:
  std::set<std::string> FConnected;
};

// Answers each question with the next scripted answer (nothing: "Cancel"), and records the questions.
class TScriptedSignInView : public TSignInView {
 public:
  struct TQuestion {
    std::string Machine;
    TSignInAnswer Suggested;
    std::string Reason;
  };
  std::deque<std::optional<TSignInAnswer>> Answers;
  std::vector<TQuestion> Questions;
  // Runs while the dialog is open (a timer's refresh, say).
  std::function<void()> WhileOpen;

  std::optional<TSignInAnswer> AskSignIn(const std::string& machine, const TSignInAnswer& suggested,
                                         const std::string& reason) override {
    Questions.push_back({machine, suggested, reason});
    if (WhileOpen) WhileOpen();
    if (Answers.empty()) return std::nullopt;
    std::optional<TSignInAnswer> answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
};

class TMemoryKeyring : public TLogonKeyring {
 public:
  std::map<std::string, TWindowsLogon> Logons;
  std::size_t Lookups = 0;

  // Runs while the keyring is asked, as the toolkit's loop does while it waits.
  std::function<void()> WhileAsked;

  // Look-ups the keyring leaves unanswered (it did not answer in time), before it answers again.
  int Unanswered = 0;

  TKeyringLookup Lookup(const std::string& server) override {
    ++Lookups;
    if (WhileAsked) WhileAsked();
    if (Unanswered > 0) {
      --Unanswered;
      return {};
    }
    const auto found = Logons.find(server);
    if (found == Logons.end()) return {true, std::nullopt};
    return {true, found->second};
  }
  bool Store(const std::string& server, const TWindowsLogon& logon) override {
    Logons[server] = logon;
    return true;
  }
  void Forget(const std::string& server) override { Logons.erase(server); }
};

}  // namespace zelkor::testing
