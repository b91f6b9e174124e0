// SPDX-License-Identifier: GPL-3.0-or-later
// A start or a stop the manager refuses for want of rights goes once through sc.exe elevated (the
// UAC prompt on Windows; Wine runs it at once), against a real Service Control Manager.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RefusingServiceManager.h"
#include "RegisteredTestService.h"
#include "ServiceUtils.h"

namespace zelkor {
namespace {

using testing::StateName;
using testing::TRefusingWin32ServiceManager;
using testing::TRegisteredTestService;
using testing::TRightsRefusal;
using testing::TTestServiceOptions;

struct TElevation {
  std::string Machine;
  win32::TScAction Action;
  std::string ServiceName;
};

// Records every elevated run; runs it for real only when asked to.
class TRecordingElevation final : public TRefusingWin32ServiceManager {
 public:
  TRecordingElevation(TRightsRefusal refusal, bool runForReal) : TRefusingWin32ServiceManager(refusal), FRunForReal(runForReal) {}
  std::vector<TElevation> Runs;

 protected:
  bool RunElevated(const std::string& machine, win32::TScAction action, const std::string& serviceName) override {
    Runs.push_back({machine, action, serviceName});
    return FRunForReal && TRefusingWin32ServiceManager::RunElevated(machine, action, serviceName);
  }

 private:
  bool FRunForReal;
};

// Key names that reach sc.exe only when quoted with care: blanks, quotes, a trailing backslash is not
// allowed in a key name, but the rest of the shell's and the parser's special characters are.
TTestServiceOptions OddlyNamedService() {
  TTestServiceOptions options;
  options.NameStem = L"Zsm \"odd\" name & 100% ^ (x)";
  return options;
}

TEST(Win32ElevatedControl, ARefusedStartAndStopOfAnOddlyNamedServiceGoThroughScExeAndTakeEffect) {
  const TRegisteredTestService service(OddlyNamedService());
  TRecordingElevation manager(TRightsRefusal::AtOpen, true);
  const TScopedServiceManager scope(manager);

  EXPECT_TRUE(StartStoppedService("", service.Name()));
  ASSERT_EQ(manager.Runs.size(), 1u);
  EXPECT_TRUE(service.WaitForState(SERVICE_RUNNING)) << "now " << StateName(service.CurrentState());

  EXPECT_TRUE(StopRunningService("", service.Name()));
  EXPECT_EQ(manager.Runs.size(), 2u);
  EXPECT_TRUE(service.WaitForState(SERVICE_STOPPED)) << "now " << StateName(service.CurrentState());
}

class ElevationRulesTest : public ::testing::TestWithParam<TRightsRefusal> {};

// Whichever call the manager refuses, a start or a stop asks exactly once, for exactly that action
// and service; reading a state (all the periodic check does) and a request that is not made never ask.
TEST_P(ElevationRulesTest, OnlyAStartOrStopAsksAndEachAsksOnceForItsOwnAction) {
  const TRegisteredTestService service;
  TRecordingElevation manager(GetParam(), false);
  const TScopedServiceManager scope(manager);

  EXPECT_FALSE(IsServiceRunning("", service.Name()));
  EXPECT_FALSE(StopRunningService("", service.Name())) << "a stopped service is not stopped";
  EXPECT_TRUE(manager.Runs.empty());

  EXPECT_TRUE(StartStoppedService("", service.Name())) << "the request was made, whatever became of it";
  ASSERT_EQ(manager.Runs.size(), 1u);
  EXPECT_EQ(manager.Runs[0].Machine, "");
  EXPECT_EQ(manager.Runs[0].Action, win32::TScAction::Start);
  EXPECT_EQ(manager.Runs[0].ServiceName, service.Name());
  EXPECT_EQ(service.CurrentState(), static_cast<DWORD>(SERVICE_STOPPED)) << "a declined prompt changes nothing";

  ASSERT_TRUE(service.StartDirectly());
  ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
  manager.Runs.clear();
  EXPECT_TRUE(IsServiceRunning("", service.Name()));
  EXPECT_TRUE(StopRunningService("", service.Name()));
  ASSERT_EQ(manager.Runs.size(), 1u);
  EXPECT_EQ(manager.Runs[0].Action, win32::TScAction::Stop);
  EXPECT_EQ(service.CurrentState(), static_cast<DWORD>(SERVICE_RUNNING));
}

INSTANTIATE_TEST_SUITE_P(RefusedCall, ElevationRulesTest,
                         ::testing::Values(TRightsRefusal::AtOpen, TRightsRefusal::AtRequest),
                         [](const auto& info) { return std::string(testing::RefusalName(info.param)); });

// A manager that lets the user start and stop never asks.
TEST(Win32ElevatedControl, AllowedStartsAndStopsNeverAsk) {
  const TRegisteredTestService service;
  struct TNeverAsks final : TWin32ServiceManager {
    int Runs = 0;
    bool RunElevated(const std::string&, win32::TScAction, const std::string&) override { return ++Runs, false; }
  } manager;
  const TScopedServiceManager scope(manager);

  EXPECT_TRUE(StartStoppedService("", service.Name()));
  ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
  EXPECT_TRUE(StopRunningService("", service.Name()));
  ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED));
  EXPECT_EQ(manager.Runs, 0);
}

}  // namespace
}  // namespace zelkor
