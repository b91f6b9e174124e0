// SPDX-License-Identifier: GPL-3.0-or-later
// When the user is asked to sign in to a Windows machine of the list and which logon its connections
// offer, through the main window's rules, with servers, a sign-in dialog and a keyring in memory.

#include "SignInKeeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "ConfigLogic.h"
#include "HeldHandlers.h"
#include "LogicTestSupport.h"
#include "MachineBackoff.h"
#include "SignInTestSupport.h"

using namespace zelkor;
using namespace zelkor::testing;

namespace {

using zelkor::testing::PrintTo;

const TWindowsLogon Right{"CORP", "admin", "right"};
const TWindowsLogon Wrong{"CORP", "admin", "wrong"};
const TWindowsLogon Stale{"", "olduser", "old"};

TSignInAnswer Remembered(const TWindowsLogon& logon) { return {logon, true}; }
TSignInAnswer ThisRunOnly(const TWindowsLogon& logon) { return {logon, false}; }
const std::optional<TSignInAnswer> Cancel = std::nullopt;

std::string Offered(const TWindowsLogon& logon) { return logon.Domain + "\\" + logon.User + ":" + logon.Password; }
const std::string Ticket;  // an attempt that offered no logon, only a Kerberos ticket

// One run of the program: its keeper in place and its main window. The keyring outlives it.
struct TRun {
  TRun(TSignInView& dialog, TLogonKeyring& keyring) : Keeper(dialog, keyring) { View.Logic = &Logic; }
  TSignInKeeper Keeper;
  TScopedSignInKeeper KeeperInPlace{Keeper};
  TRecordingConfigView View;
  TConfigLogic Logic{View};
};

class SignInTest : public ::testing::Test {
 protected:
  SignInTest() {
    Manager.AddService("\\\\SRV", "Spooler", sc::StateRunning, "Print Spooler");
    Manager.AddService("", "cron", sc::StateRunning);
    Manager.Servers["SRV"].Takes = Right;
    TLogicEnvironment::WriteWatchedList({{"\\\\SRV", "Spooler", "Print Spooler"}, {"", "cron", "Cron"}});
    Run.emplace(Dialog, Keyring);
  }

  // The first show, as the message loop does it at start-up, and its queued build.
  void Show() {
    Run->View.ShowMainWindow();
    Run->View.RunQueued();
  }
  void Tick(int seconds) {
    Now += std::chrono::seconds(seconds);
    Env.AdvanceSeconds(seconds);
    Run->Logic.tmVerifyTimer();
  }
  void ClickSpooler() { Run->Logic.TrayServiceClick(Run->View.TrayItems.at(0).Id); }
  TServiceStatus SpoolerRow() const { return Run->View.Rows.at(0).Picture; }
  // The program ends and starts again: its connections and its memory of this run are gone.
  void Restart() {
    Run.reset();
    Manager.Disconnect();
    BackoffInPlace.reset();
    Backoff.emplace([this] { return Now; });
    BackoffInPlace.emplace(*Backoff);
    Run.emplace(Dialog, Keyring);
  }

  TLogicEnvironment Env;
  TWindowsMachinesManager Manager;
  TScopedServiceManager ManagerInPlace{Manager};
  std::chrono::steady_clock::time_point Now{};
  std::optional<TMachineBackoff> Backoff{std::in_place, [this] { return Now; }};
  std::optional<TScopedMachineBackoff> BackoffInPlace{std::in_place, *Backoff};
  TScriptedSignInView Dialog;
  TMemoryKeyring Keyring;
  std::optional<TRun> Run;
};

struct TFirstShowCase {
  const char* Name;
  bool HasTicket;
  std::optional<TWindowsLogon> InKeyring;  // remembered by an earlier run
  std::vector<std::optional<TSignInAnswer>> Answers;
  std::vector<std::string> Offers;
  TServiceStatus Spooler;
  std::optional<TWindowsLogon> KeptInKeyring;
};

class SignInFirstShowTest : public SignInTest, public ::testing::WithParamInterface<TFirstShowCase> {};

TEST_P(SignInFirstShowTest, AsksOnlyWhileNoLogonGetsInAndReadsTheMachineAgainOnceOneDid) {
  const TFirstShowCase& c = GetParam();
  Manager.Servers["SRV"].TakesTicket = c.HasTicket;
  if (c.InKeyring) Keyring.Logons["SRV"] = *c.InKeyring;
  Dialog.Answers.assign(c.Answers.begin(), c.Answers.end());

  Show();

  EXPECT_EQ(Dialog.Questions.size(), c.Answers.size());
  for (const TScriptedSignInView::TQuestion& question : Dialog.Questions) EXPECT_EQ(question.Machine, "\\\\SRV");
  EXPECT_TRUE(Dialog.Answers.empty());
  EXPECT_EQ(Manager.Offers, c.Offers);
  EXPECT_EQ(SpoolerRow(), c.Spooler);
  EXPECT_EQ(Run->View.Rows.at(1).Picture, ssActive);  // the local machine is read as ever
  // The first show, its sign-in included, only takes the baseline: the services the sign-in made
  // readable have not come back.
  EXPECT_TRUE(Run->View.Notifications.empty());
  if (c.KeptInKeyring) {
    ASSERT_TRUE(Keyring.Logons.contains("SRV"));
    EXPECT_EQ(Keyring.Logons["SRV"], *c.KeptInKeyring);
  } else {
    EXPECT_FALSE(Keyring.Logons.contains("SRV"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignInFirstShowTest,
    ::testing::Values(
        TFirstShowCase{"KerberosTicketAsksNobody", true, std::nullopt, {}, {Ticket}, ssActive, std::nullopt},
        TFirstShowCase{"NoTicketAsksAndKeepsTheTakenLogon", false, std::nullopt, {Remembered(Right)},
                       {Ticket, Offered(Right)}, ssActive, Right},
        TFirstShowCase{"RememberedLogonGetsInWithoutAsking", false, Right, {}, {Offered(Right)}, ssActive, Right},
        TFirstShowCase{"RefusedPasswordAsksOnceMore", false, std::nullopt, {Remembered(Wrong), Remembered(Right)},
                       {Ticket, Offered(Wrong), Offered(Right)}, ssActive, Right},
        TFirstShowCase{"SecondRefusedPasswordEndsTheAsking", false, std::nullopt,
                       {Remembered(Wrong), Remembered(Wrong)}, {Ticket, Offered(Wrong), Offered(Wrong)}, ssStopped,
                       std::nullopt},
        TFirstShowCase{"LogonForThisRunOnlyIsNotKept", false, std::nullopt, {ThisRunOnly(Right)},
                       {Ticket, Offered(Right)}, ssActive, std::nullopt},
        TFirstShowCase{"RefusedRememberedLogonIsReplacedByTheNewOne", false, Stale, {Remembered(Right)},
                       {Offered(Stale), Offered(Right)}, ssActive, Right},
        TFirstShowCase{"RefusedRememberedLogonIsForgottenWhenTheNewOneIsNotKept", false, Stale,
                       {ThisRunOnly(Right)}, {Offered(Stale), Offered(Right)}, ssActive, std::nullopt},
        TFirstShowCase{"CancelReadsTheMachineStopped", false, std::nullopt, {Cancel}, {Ticket}, ssStopped,
                       std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SignInTest, SecondQuestionSuggestsTheRefusedAccountWithoutItsPassword) {
  Keyring.Logons["SRV"] = Stale;
  Dialog.Answers = {Remembered(Wrong), Cancel};
  Show();
  ASSERT_EQ(Dialog.Questions.size(), 2u);
  EXPECT_EQ(Dialog.Questions[0].Suggested.Logon, (TWindowsLogon{"", "olduser", ""}));
  EXPECT_EQ(Dialog.Questions[1].Suggested.Logon, (TWindowsLogon{"CORP", "admin", ""}));
  EXPECT_TRUE(Dialog.Questions[1].Suggested.Remember);
}

TEST_F(SignInTest, TimerNeverAsksAndTheNextOwnActionDoes) {
  Dialog.Answers = {Remembered(Wrong), Remembered(Wrong)};
  Show();
  Dialog.Answers = {Remembered(Right)};
  Tick(30);
  Tick(300);  // past the pause: the machine is tried again, without a logon
  EXPECT_EQ(Dialog.Questions.size(), 2u);
  EXPECT_EQ(Manager.Offers.back(), Ticket);
  EXPECT_EQ(SpoolerRow(), ssStopped);

  // Stopped as far as the user could see: the click asks, then starts it. It was running all along,
  // so the start, made again after the sign-in, leaves it running.
  ClickSpooler();
  EXPECT_EQ(Dialog.Questions.size(), 3u);
  EXPECT_EQ(Manager.Offers.back(), Offered(Right));
  EXPECT_EQ(Manager.Machines["\\\\SRV"].Services["Spooler"].State, sc::StateRunning);
  EXPECT_EQ(SpoolerRow(), ssActive);
  EXPECT_EQ(Run->View.TrayItems.at(0).Picture, ssActive);
}

TEST_F(SignInTest, TrayClickAsksThenMakesItsRequest) {
  Manager.Machines["\\\\SRV"].Services["Spooler"].State = sc::StateStopped;
  Dialog.Answers = {Cancel};
  Manager.Servers["SRV"].TakesTicket = false;
  Run->Keeper.RunUserAction([] {});  // nothing refused: nobody is asked
  EXPECT_TRUE(Dialog.Questions.empty());
  Dialog.Answers = {Remembered(Wrong), Remembered(Wrong)};
  Show();
  Dialog.Answers = {Remembered(Right)};
  ClickSpooler();
  EXPECT_EQ(Dialog.Questions.size(), 3u);
  EXPECT_EQ(Manager.CountCalls("Start"), 1u);  // made once the user signed in
  EXPECT_EQ(Manager.Machines["\\\\SRV"].Services["Spooler"].State, sc::StateStartPending);
  EXPECT_EQ(Keyring.Logons["SRV"], Right);
}

// "Cancel" holds for the timer: no refresh tries the machine or asks. The user's own next action that
// needs it asks again; a later run asks too.
TEST_F(SignInTest, CancelHoldsForTheTimerOnlyAndTheNextOwnActionAsksAgain) {
  Dialog.Answers = {Cancel};
  Show();
  const std::size_t attempts = Manager.Offers.size();
  for (int tick = 0; tick < 20; ++tick) Tick(300);
  EXPECT_EQ(Manager.Offers.size(), attempts);  // no refresh tries it
  EXPECT_EQ(Dialog.Questions.size(), 1u);
  EXPECT_EQ(SpoolerRow(), ssStopped);
  EXPECT_EQ(Run->View.RowTooltips, (std::vector<std::string>{"Not signed in", ""}));
  EXPECT_EQ(Run->View.TrayNote, "1 service cannot be read");

  Dialog.Answers = {Cancel};
  ClickSpooler();
  EXPECT_EQ(Dialog.Questions.size(), 2u);
  for (int tick = 0; tick < 5; ++tick) Tick(300);
  EXPECT_EQ(Dialog.Questions.size(), 2u);

  Dialog.Answers = {Remembered(Right)};
  ClickSpooler();
  EXPECT_EQ(Dialog.Questions.size(), 3u);
  EXPECT_EQ(SpoolerRow(), ssActive);
  EXPECT_EQ(Run->View.RowTooltips, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(Run->View.TrayNote, "");

  Restart();
  Keyring.Logons.clear();
  Dialog.Answers = {Remembered(Right)};
  Show();
  EXPECT_EQ(Dialog.Questions.size(), 4u);
  EXPECT_EQ(SpoolerRow(), ssActive);
}

// Both machines of the list refuse the first show's reading: each is asked in turn, and "Cancel" on
// the first leaves the second's question standing.
TEST_F(SignInTest, TwoMachinesRefusedInOneActionAreEachAskedAndCancelOnTheFirstLeavesOnlyIt) {
  const TWindowsLogon other{"", "operator", "second"};
  Manager.AddService("\\\\SRV2", "Spooler", sc::StateRunning, "Print Spooler");
  Manager.Servers["SRV2"].Takes = other;
  Run.reset();
  TLogicEnvironment::WriteWatchedList(
      {{"\\\\SRV", "Spooler", "Print Spooler"}, {"\\\\SRV2", "Spooler", "Print Spooler"}, {"", "cron", "Cron"}});
  Run.emplace(Dialog, Keyring);
  Dialog.Answers = {Cancel, Remembered(other)};
  Show();
  ASSERT_EQ(Dialog.Questions.size(), 2u);
  EXPECT_EQ(Dialog.Questions[0].Machine, "\\\\SRV");
  EXPECT_EQ(Dialog.Questions[1].Machine, "\\\\SRV2");
  EXPECT_EQ(SpoolerRow(), ssStopped);
  EXPECT_EQ(Run->View.Rows.at(1).Picture, ssActive);
  EXPECT_EQ(Keyring.Logons["SRV2"], other);
  // The action ran again for the machine signed in to; the one left alone was not tried again.
  EXPECT_EQ(Manager.Offers, (std::vector<std::string>{Ticket, Ticket, Offered(other)}));
}

// The dialog says why it is back: only a logon the user gave, or the keyring kept, has a reason.
TEST_F(SignInTest, TheDialogSaysWhyTheServerRefusedTheLogonOffered) {
  Keyring.Logons["SRV"] = Stale;
  Manager.Servers["SRV"].Refusal = {0xC0000071, "NT_STATUS_PASSWORD_EXPIRED"};
  Dialog.Answers = {Remembered(Wrong), Cancel};
  Show();
  ASSERT_EQ(Dialog.Questions.size(), 2u);
  EXPECT_EQ(Dialog.Questions[0].Reason, "The password has expired.");
  EXPECT_EQ(Dialog.Questions[1].Reason, "The password has expired.");
  // The row says what the last refresh found.
  EXPECT_EQ(Run->View.RowTooltips.at(0), "Sign-in refused: The password has expired.");

  // Without a remembered logon, the first question has nothing to tell.
  Restart();
  Keyring.Logons.clear();
  Manager.Servers["SRV"].Refusal = {0xC000006D, "NT_STATUS_LOGON_FAILURE"};
  Dialog.Answers = {Remembered(Wrong), Remembered(Wrong)};
  Show();
  ASSERT_EQ(Dialog.Questions.size(), 4u);
  EXPECT_EQ(Dialog.Questions[2].Reason, "");
  EXPECT_EQ(Dialog.Questions[3].Reason, "The user name or password is incorrect.");
  EXPECT_EQ(Run->View.RowTooltips.at(0), "Sign-in refused: The user name or password is incorrect.");
}

TEST_F(SignInTest, NextStartReadsWithTheRememberedLogonWithoutAsking) {
  Dialog.Answers = {Remembered(Right)};
  Show();
  ASSERT_EQ(Dialog.Questions.size(), 1u);
  Restart();
  Show();
  EXPECT_EQ(Dialog.Questions.size(), 1u);
  EXPECT_EQ(Manager.Offers.back(), Offered(Right));
  EXPECT_EQ(SpoolerRow(), ssActive);
  // The keyring is asked once per run, not at every connection.
  const std::size_t lookups = Keyring.Lookups;
  Manager.Disconnect();
  Tick(31);
  EXPECT_EQ(Keyring.Lookups, lookups);
  EXPECT_EQ(SpoolerRow(), ssActive);
}

// A keyring that did not answer said nothing about the server: the next connection asks it again.
TEST_F(SignInTest, AKeyringThatDidNotAnswerIsAskedAgainByTheNextConnection) {
  Keyring.Logons["SRV"] = Right;
  Keyring.Unanswered = 1;
  EXPECT_EQ(Run->Keeper.LogonFor("SRV"), std::nullopt);
  EXPECT_EQ(Run->Keeper.LogonFor("SRV"), Right);
  EXPECT_EQ(Run->Keeper.LogonFor("SRV"), Right);
  EXPECT_EQ(Keyring.Lookups, 2u);
}

// The keyring is asked in the middle of the show's refresh and may keep the event loop running for a
// while: a tick that falls due meanwhile runs once the wait is over, not inside it.
TEST_F(SignInTest, TickWhileTheKeyringWaitsRunsAfterTheWait) {
  Keyring.Logons["SRV"] = Right;
  std::size_t offersInWait = 0;
  Keyring.WhileAsked = [this, &offersInWait] {
    Keyring.WhileAsked = nullptr;
    const THandlerHold wait;
    Tick(31);
    offersInWait = Manager.Offers.size();
  };
  Show();
  EXPECT_EQ(offersInWait, 0u);
  EXPECT_EQ(Manager.Offers, std::vector<std::string>{Offered(Right)});
  EXPECT_TRUE(Dialog.Questions.empty());
  EXPECT_EQ(SpoolerRow(), ssActive);
  // The held tick runs when the toolkit's loop is back at the top, and reads the stale states.
  Now += std::chrono::seconds(31);
  Env.AdvanceSeconds(31);
  const std::size_t calls = Manager.Calls.size();
  RunHeldHandlers();
  EXPECT_GT(Manager.Calls.size(), calls);
  EXPECT_EQ(Manager.Offers.size(), 1u);
}

// The timer keeps ticking while the dialog is open; its refused attempt is no question of the user's.
TEST_F(SignInTest, RefreshWhileTheDialogIsOpenAsksNothingMore) {
  Dialog.WhileOpen = [this] {
    Dialog.WhileOpen = nullptr;
    Tick(31);
  };
  Dialog.Answers = {Remembered(Right)};
  Show();
  EXPECT_EQ(Manager.Offers, (std::vector<std::string>{Ticket, Ticket, Offered(Right)}));
  EXPECT_EQ(Dialog.Questions.size(), 1u);
  EXPECT_EQ(SpoolerRow(), ssActive);
}

TEST_F(SignInTest, OnlyTheFirstShowAsks) {
  Dialog.Answers = {Remembered(Wrong), Remembered(Wrong)};
  Show();
  Run->Logic.ApplicationEvents1Minimize();
  Run->Logic.N1Click();
  Run->View.RunQueued();
  EXPECT_EQ(Dialog.Questions.size(), 2u);
}

}  // namespace
