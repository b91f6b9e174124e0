// SPDX-License-Identifier: GPL-3.0-or-later
// The pause after a remote machine could not be reached, through the service-control operations,
// with a manager in memory and a clock the test moves.

#include "MachineBackoff.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "FakeServiceManager.h"
#include "ServiceUtils.h"
#include "VectorEntryList.h"

namespace zelkor {
namespace {

using testing::TFakeServiceManager;
using testing::TVectorEntryList;
using testing::PrintTo;

// Forget and LeaveAlone are the sign-in's word to the back-off; they ask no manager themselves.
enum class TOp { Read, Path, List, Start, Forget, LeaveAlone };

struct TStep {
  int AtSecond;          // since the case began
  const char* Machine;   // "" is the local machine
  bool Reachable;
  TOp Op;
  bool Tried;            // whether the machine's manager was asked
  bool Result;           // the operation's result (Path: a non-empty path), as an answering
                         // machine gives it; false is also what an unreachable one gives
};

struct TBackoffCase {
  const char* Situation;
  std::vector<TStep> Steps;
  friend void PrintTo(const TBackoffCase& c, std::ostream* out) { *out << c.Situation; }
};

class MachineBackoffTest : public ::testing::TestWithParam<TBackoffCase> {
 protected:
  std::chrono::steady_clock::time_point Now{};
  TMachineBackoff Backoff{[this] { return Now; }};
  TScopedMachineBackoff BackoffScope{Backoff};
  TFakeServiceManager Fake;
  TScopedServiceManager ManagerScope{Fake};

  void SetReachable(const std::string& machine, bool reachable) {
    if (Fake.Machines[machine].Services.empty()) {
      Fake.AddService(machine, "Svc", sc::StateStopped, "Service", "/usr/bin/svc");
      Fake.AddService(machine, "Run", sc::StateRunning);
    }
    Fake.Machines[machine].GrantedManagerAccess = reachable ? sc::ManagerAllAccess : 0;
  }

  bool Run(const std::string& machine, TOp op) {
    switch (op) {
      case TOp::Read:
        return IsServiceRunning(machine, "Run");
      case TOp::Path:
        return !QueryServiceExePath(machine, "Svc").empty();
      case TOp::List: {
        TVectorEntryList list;
        const bool listed = ListServices(machine, sc::TypeWin32, sc::StateAll, list);
        ClearListObjects(list);
        return listed;
      }
      case TOp::Start:
        Fake.ApplyRequests = false;  // stays stopped, so every start in a case finds it stopped
        return StartStoppedService(machine, "Svc");
      case TOp::Forget:
        Backoff.Forget(machine);
        return false;
      case TOp::LeaveAlone:
        Backoff.LeaveAlone(machine);
        return false;
    }
    return false;
  }
};

TEST_P(MachineBackoffTest, AsksTheMachineOnlyWhenItsPauseHasPassed) {
  const auto start = Now;
  int index = 0;
  for (const TStep& step : GetParam().Steps) {
    Now = start + std::chrono::seconds(step.AtSecond);
    SetReachable(step.Machine, step.Reachable);
    const std::size_t before = Fake.CountCalls("OpenManager");
    const bool result = Run(step.Machine, step.Op);
    SCOPED_TRACE("step " + std::to_string(index++) + " at " + std::to_string(step.AtSecond) + " s");
    EXPECT_EQ(Fake.CountCalls("OpenManager") - before, step.Tried ? 1u : 0u);
    EXPECT_EQ(result, step.Result);
  }
  EXPECT_EQ(Fake.OpenHandleCount(), 0u);
}

constexpr bool Up = true, Down = false, Tried = true, Skipped = false, Ok = true, Fails = false;
constexpr TOp Read = TOp::Read, Path = TOp::Path, List = TOp::List, Start = TOp::Start, Forget = TOp::Forget,
              LeaveAlone = TOp::LeaveAlone;

INSTANTIATE_TEST_SUITE_P(
    Cases, MachineBackoffTest,
    ::testing::Values(
        TBackoffCase{"first failure pauses one refresh period",
                     {{0, "SRV01", Down, Read, Tried, Fails},
                      {0, "SRV01", Up, Path, Skipped, Fails},   // the rest of the same refresh
                      {0, "SRV02", Up, Path, Tried, Ok},         // another machine is not held back
                      {29, "SRV01", Up, Path, Skipped, Fails},
                      {30, "SRV01", Up, Path, Tried, Ok}}},
        TBackoffCase{"pause doubles with every failed retry up to its cap",
                     {{0, "SRV01", Down, Path, Tried, Fails},
                      {30, "SRV01", Down, Path, Tried, Fails},
                      {89, "SRV01", Down, Path, Skipped, Fails},
                      {90, "SRV01", Down, Path, Tried, Fails},
                      {209, "SRV01", Down, Path, Skipped, Fails},
                      {210, "SRV01", Down, Path, Tried, Fails},
                      {449, "SRV01", Down, Path, Skipped, Fails},
                      {450, "SRV01", Down, Path, Tried, Fails},
                      {689, "SRV01", Up, Path, Skipped, Fails},  // capped: 240 s, not 480
                      {690, "SRV01", Up, Path, Tried, Ok}}},
        TBackoffCase{"an answer clears the pause and its growth",
                     {{0, "SRV01", Down, Path, Tried, Fails},
                      {30, "SRV01", Down, Path, Tried, Fails},   // pause now 60 s
                      {90, "SRV01", Up, Path, Tried, Ok},
                      {91, "SRV01", Down, Path, Tried, Fails},   // at once: no pause left
                      {120, "SRV01", Up, Path, Skipped, Fails},
                      {121, "SRV01", Up, Path, Tried, Ok}}},     // the first pause again, not the grown one
        TBackoffCase{"a listing tries during the pause and its answer ends it",
                     {{0, "SRV01", Down, Path, Tried, Fails},
                      {5, "SRV01", Up, List, Tried, Ok},
                      {6, "SRV01", Up, Path, Tried, Ok}}},
        TBackoffCase{"a listing that fails during the pause restarts it without growing it",
                     {{0, "SRV01", Down, Path, Tried, Fails},
                      {20, "SRV01", Down, List, Tried, Fails},
                      {49, "SRV01", Up, Path, Skipped, Fails},
                      {50, "SRV01", Down, Path, Tried, Fails},   // pause grows to 60 s from here
                      {109, "SRV01", Up, Path, Skipped, Fails},
                      {110, "SRV01", Up, Path, Tried, Ok}}},
        TBackoffCase{"a start the user asks for tries during the pause",
                     {{0, "SRV01", Down, Path, Tried, Fails},
                      {1, "SRV01", Up, Start, Tried, Ok},
                      {2, "SRV01", Up, Path, Tried, Ok}}},
        TBackoffCase{"a sign-in ends the pause at once",
                     {{0, "SRV01", Down, Path, Tried, Fails},
                      {30, "SRV01", Down, Path, Tried, Fails},   // pause now 60 s
                      {31, "SRV01", Up, Forget, Skipped, Fails},
                      {31, "SRV01", Up, Path, Tried, Ok}}},
        TBackoffCase{"a machine left alone is tried only when the user asks",
                     {{0, "SRV01", Down, Path, Tried, Fails},
                      {0, "SRV01", Down, LeaveAlone, Skipped, Fails},
                      {1000, "SRV01", Up, Path, Skipped, Fails},  // long after any pause
                      {1000, "SRV02", Up, Path, Tried, Ok},
                      {1001, "SRV01", Up, Start, Tried, Ok},      // got in: no longer left alone
                      {1002, "SRV01", Up, Path, Tried, Ok}}},
        TBackoffCase{"the local machine never pauses",
                     {{0, "", Down, Read, Tried, Fails},
                      {0, "", Down, Path, Tried, Fails},
                      {1, "", Up, Path, Tried, Ok}}}),
    [](const auto& info) {
      std::string name = info.param.Situation;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// What a refresh learns of the pauses that began since it last asked: one word per machine when it
// goes out of reach, none while it stays out, and a new one only after it has answered in between.
struct TNewlyPausedCase {
  const char* Name;
  // Each step: at which second, which machine, whether the attempt failed; then, where Take is set,
  // the machines the refresh is told (joined by ",").
  struct TEvent {
    int AtSecond;
    const char* Machine;
    bool Failed;
    bool Take;
    const char* Told;
  };
  std::vector<TEvent> Events;
};

class NewlyPausedTest : public ::testing::TestWithParam<TNewlyPausedCase> {};

TEST_P(NewlyPausedTest, TellsEachPauseOnceWhenItBegins) {
  std::chrono::steady_clock::time_point now{};
  TMachineBackoff backoff([&now] { return now; });
  int index = 0;
  for (const auto& event : GetParam().Events) {
    SCOPED_TRACE("event " + std::to_string(index++));
    now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(event.AtSecond);
    if (event.Failed)
      backoff.Failed(event.Machine);
    else
      backoff.Answered(event.Machine);
    if (!event.Take) continue;
    std::string told;
    for (const std::string& machine : backoff.TakeNewlyPaused()) told += (told.empty() ? "" : ",") + machine;
    EXPECT_EQ(told, event.Told);
  }
}

constexpr bool Failure = true, Answer = false, Take = true, Keep = false;

INSTANTIATE_TEST_SUITE_P(
    Cases, NewlyPausedTest,
    ::testing::Values(
        TNewlyPausedCase{"FirstFailureIsToldOnceAndNotWhileThePauseGrows",
                         {{0, "SRV01", Failure, Take, "SRV01"},
                          {0, "SRV01", Failure, Take, ""},    // the rest of the same refresh
                          {30, "SRV01", Failure, Take, ""},   // the retry after the pause
                          {90, "SRV01", Failure, Take, ""}}},
        TNewlyPausedCase{"AnAnswerInBetweenLetsTheNextFailureBeToldAgain",
                         {{0, "SRV01", Failure, Take, "SRV01"},
                          {30, "SRV01", Answer, Take, ""},
                          {60, "SRV01", Failure, Take, "SRV01"}}},
        TNewlyPausedCase{"APauseThatEndedBeforeItWasTakenIsNotTold",
                         {{0, "SRV01", Failure, Keep, ""}, {1, "SRV01", Answer, Take, ""}}},
        TNewlyPausedCase{"SeveralMachinesAreToldInNameOrder",
                         {{0, "SRV02", Failure, Keep, ""},
                          {0, "SRV01", Failure, Keep, ""},
                          {0, "SRV03", Answer, Take, "SRV01,SRV02"}}},
        TNewlyPausedCase{"TheLocalMachineNeverPauses", {{0, "", Failure, Take, ""}}}));

// The ordinary back-off (no test's own in place) belongs to the manager in place: a machine that
// one manager could not reach is asked at once through the next.
TEST(CurrentMachineBackoffTest, StartsAfreshWithEveryManagerPutInPlace) {
  {
    TFakeServiceManager unreachable;
    const TScopedServiceManager scope(unreachable);
    EXPECT_FALSE(IsServiceRunning("SRV01", "Svc"));
    EXPECT_FALSE(IsServiceRunning("SRV01", "Svc"));
    EXPECT_EQ(unreachable.CountCalls("OpenManager"), 1u);
  }
  TFakeServiceManager reachable;
  reachable.AddService("SRV01", "Svc", sc::StateRunning);
  const TScopedServiceManager scope(reachable);
  EXPECT_TRUE(IsServiceRunning("SRV01", "Svc"));
}

}  // namespace
}  // namespace zelkor
