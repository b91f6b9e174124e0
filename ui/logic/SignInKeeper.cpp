// SPDX-License-Identifier: GPL-3.0-or-later
#include "SignInKeeper.h"

#include <algorithm>
#include <utility>

#include "MachineBackoff.h"
#include "TroubleTexts.h"

namespace zelkor {
namespace {

TSignInKeeper* KeeperInPlace = nullptr;

}  // namespace

std::string MachineOfServer(const std::string& server) { return "\\\\" + server; }

TSignInKeeper::TSignInKeeper(TSignInView& view, TLogonKeyring& keyring) : FView(view), FKeyring(keyring) {}

std::optional<TWindowsLogon> TSignInKeeper::LogonFor(const std::string& server) {
  std::unique_lock lock(FMutex);
  TServer& state = FServers[server];
  if (state.LeftAlone) return std::nullopt;
  if (!state.Logon && !state.LookedUp) {
    // The keyring may run the event loop while it waits, and a refresh that falls due meanwhile may
    // ask for this or another server: it must not find the lock taken.
    lock.unlock();
    const TKeyringLookup found = FKeyring.Lookup(server);
    lock.lock();
    // Not answered: the next connection asks again.
    if (found.Answered && !std::exchange(state.LookedUp, true) && !state.Logon && !state.LeftAlone) {
      state.Logon = found.Logon;
      state.InKeyring = found.Logon.has_value();
    }
  }
  return state.LeftAlone ? std::nullopt : state.Logon;
}

void TSignInKeeper::LogonAnswered(const std::string& server, TLogonOutcome outcome, const TLogonRefusal& refusal) {
  std::unique_lock lock(FMutex);
  TServer& state = FServers[server];
  state.Taken = outcome == TLogonOutcome::Accepted;
  // Only a logon the user gave (or the keyring kept) has a reason worth telling: a ticket, or
  // nothing, refused says nothing of what the user typed.
  state.RefusalReason = outcome == TLogonOutcome::Refused && state.Logon ? SignInReasonText(refusal) : std::string();
  if (outcome == TLogonOutcome::Accepted) {
    if (!state.Logon || !std::exchange(state.RememberWhenTaken, false)) return;
    const TWindowsLogon logon = *state.Logon;
    lock.unlock();
    const bool kept = FKeyring.Store(server, logon);
    lock.lock();
    state.InKeyring = kept;
    return;
  }
  // A refused logon is never offered again, a remembered one included: the next action asks.
  if (state.Logon) {
    state.LastRefused = {state.Logon->Domain, state.Logon->User, {}};
    state.Logon.reset();
  }
  state.RememberWhenTaken = false;
  if (FInAction && std::find(FRefusedInAction.begin(), FRefusedInAction.end(), server) == FRefusedInAction.end())
    FRefusedInAction.push_back(server);
}

std::vector<std::string> TSignInKeeper::AskForRefused(std::map<std::string, int>& asks,
                                                      std::set<std::string>& cancelled) {
  std::vector<std::string> refused;
  {
    const std::lock_guard lock(FMutex);
    refused = std::exchange(FRefusedInAction, {});
  }
  std::vector<std::string> signedIn;
  for (const std::string& server : refused) {
    TSignInAnswer suggested;
    std::string reason;
    {
      const std::lock_guard lock(FMutex);
      const TServer& state = FServers[server];
      // Taken since (by a refresh that ran while an earlier question was open): nothing to ask.
      if (cancelled.contains(server) || state.Taken || asks[server] >= AsksPerAction) continue;
      suggested.Logon = state.LastRefused;
      reason = state.RefusalReason;
    }
    ++asks[server];
    // The dialog runs without the lock: a refresh may run while it is open.
    const std::optional<TSignInAnswer> answer = FView.AskSignIn(MachineOfServer(server), suggested, reason);
    std::unique_lock lock(FMutex);
    TServer& state = FServers[server];
    if (!answer) {
      cancelled.insert(server);
      state.LeftAlone = true;
      state.Logon.reset();
      CurrentMachineBackoff().LeaveAlone(MachineOfServer(server));
      continue;
    }
    state.LeftAlone = false;
    state.Logon = answer->Logon;
    state.RememberWhenTaken = answer->Remember;
    // Not to be remembered: a logon remembered before (refused, or another account) must not come
    // back at the next start.
    const bool forget = !answer->Remember && std::exchange(state.InKeyring, false);
    CurrentMachineBackoff().Forget(MachineOfServer(server));
    signedIn.push_back(MachineOfServer(server));
    if (forget) {
      lock.unlock();
      FKeyring.Forget(server);
    }
  }
  return signedIn;
}

void TSignInKeeper::RunUserAction(const std::function<void()>& action,
                                  const std::function<void(const std::string& machine)>& signedIn) {
  if (FInAction) {
    action();
    return;
  }
  struct TActionScope {
    TSignInKeeper& Keeper;
    explicit TActionScope(TSignInKeeper& keeper) : Keeper(keeper) {
      const std::lock_guard lock(Keeper.FMutex);
      Keeper.FInAction = true;
      Keeper.FRefusedInAction.clear();
    }
    ~TActionScope() {
      const std::lock_guard lock(Keeper.FMutex);
      Keeper.FInAction = false;
      Keeper.FRefusedInAction.clear();
    }
    TActionScope(const TActionScope&) = delete;
    TActionScope& operator=(const TActionScope&) = delete;
  } scope(*this);
  std::map<std::string, int> asks;
  std::set<std::string> cancelled;
  for (;;) {
    {
      // Only what this run of the action was refused counts: a refresh that ran while a question
      // was open says nothing about it.
      const std::lock_guard lock(FMutex);
      FRefusedInAction.clear();
    }
    action();
    const std::vector<std::string> machines = AskForRefused(asks, cancelled);
    if (machines.empty()) return;
    if (signedIn)
      for (const std::string& machine : machines) signedIn(machine);
  }
}

TScopedSignInKeeper::TScopedSignInKeeper(TSignInKeeper& keeper)
    : FPrevious(std::exchange(KeeperInPlace, &keeper)), FPreviousLogonKeeper(CurrentWindowsLogonKeeper()) {
  SetWindowsLogonKeeper(&keeper);
}

TScopedSignInKeeper::~TScopedSignInKeeper() {
  SetWindowsLogonKeeper(FPreviousLogonKeeper);
  KeeperInPlace = FPrevious;
}

void RunUserAction(const std::function<void()>& action, const std::function<void(const std::string&)>& signedIn) {
  if (KeeperInPlace != nullptr) {
    KeeperInPlace->RunUserAction(action, signedIn);
    return;
  }
  action();
}

}  // namespace zelkor
