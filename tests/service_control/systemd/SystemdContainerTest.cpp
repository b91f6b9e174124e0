// SPDX-License-Identifier: GPL-3.0-or-later
// The systemd backend against a whole system: systemd as PID 1 of a container, with its own system
// bus and polkit, asked by a user who is not root, as a desktop user would ask it.
//
// Run inside the container of tests/fixtures/systemd/zsm-container-fixture, as its user zsm-user,
// by scripts/tiers/systemd.sh, which sets:
//   ZSM_TEST_POLKIT_ANSWER   the authentication agent for tests (tests/fixtures/systemd/zsm-polkit-answer)
//   ZSM_TEST_PASSWORD        zsm-user's password

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "ServiceUtils.h"
#include "VectorEntryList.h"
#include "platform/ServiceManager.h"
#include "platform/systemd/SystemdServiceManager.h"
#include "platform/systemd/UnitCalls.h"
#include "PushedStates.h"
#include "TierEnvironment.h"

namespace zelkor {
namespace {

using namespace std::chrono_literals;
using testing::TVectorEntryList;

using testing::RequiredEnvironment;

// The test agent, registered for this process, in a process group of its own that is ended with it.
class TAnsweringAgent {
 public:
  TAnsweringAgent(std::chrono::seconds delay, const std::string& password) {
    const std::string program = RequiredEnvironment("ZSM_TEST_POLKIT_ANSWER");
    const std::string pid = std::to_string(getpid());
    const std::string seconds = std::to_string(delay.count());
    int output[2];
    if (program.empty() || pipe(output) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      setpgid(0, 0);
      dup2(output[1], STDOUT_FILENO);
      close(output[0]);
      close(output[1]);
      execl(program.c_str(), program.c_str(), pid.c_str(), seconds.c_str(), password.c_str(), nullptr);
      _exit(127);
    }
    close(output[1]);
    if (FPid < 0) {
      close(output[0]);
      return;
    }
    setpgid(FPid, FPid);
    FOutput = output[0];
    // "ready" once polkit knows the agent; end of output without it: the agent failed.
    FReady = ReadLine() == "ready";
  }
  ~TAnsweringAgent() {
    if (FOutput >= 0) close(FOutput);
    if (FPid <= 0) return;
    kill(-FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
  TAnsweringAgent(const TAnsweringAgent&) = delete;
  TAnsweringAgent& operator=(const TAnsweringAgent&) = delete;

  bool Ready() const { return FReady; }

  // Whether the agent has begun to answer: it says so on its output just before it types the
  // password, so whatever waited for the answer finds it said.
  bool Answering() {
    pollfd said{FOutput, POLLIN, 0};
    return FOutput >= 0 && ::poll(&said, 1, 0) == 1 && ReadLine() == "answering";
  }

 private:
  std::string ReadLine() {
    std::string line;
    char byte = 0;
    while (read(FOutput, &byte, 1) == 1 && byte != '\n') line += byte;
    return line;
  }

  pid_t FPid = -1;
  int FOutput = -1;
  bool FReady = false;
};

class SystemdContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(getuid(), 0u) << "these tests are about a user who is not root"; }

  bool WaitForRunning(const std::string& unit, bool running, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (IsServiceRunning("", unit) == running) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::optional<std::uint32_t> StateOf(const std::string& unit) {
    const ScHandle manager = Manager.OpenManager(std::nullopt, sc::ManagerConnect);
    if (manager == NoScHandle) return std::nullopt;
    const ScHandle service = Manager.OpenServiceHandle(manager, unit, sc::ServiceQueryStatus);
    std::optional<std::uint32_t> state;
    if (service != NoScHandle) state = Manager.QueryCurrentState(service);
    if (service != NoScHandle) Manager.Close(service);
    Manager.Close(manager);
    return state;
  }

  TSystemdServiceManager Manager;
  TScopedServiceManager Scope{Manager};
};

TEST_F(SystemdContainerTest, AUserWhoIsNotRootReadsTheTrueStates) {
  EXPECT_TRUE(IsServiceRunning("", "zsm-running.service"));
  EXPECT_FALSE(IsServiceRunning("", "zsm-refused.service"));
  EXPECT_EQ(QueryServiceExePath("", "zsm-running.service"), "/bin/sleep infinity");

  TVectorEntryList list;
  ASSERT_TRUE(ListServices("", sc::TypeWin32, sc::StateActive, list));
  bool listed = false;
  for (const auto& entry : list.Entries) listed |= entry.Object->Value == "zsm-running.service";
  EXPECT_TRUE(listed);
  ClearListObjects(list);
}

// No rule lets the user start it and no agent is there to ask: polkit refuses at once. The start
// was requested (the operation's result says so, whatever the answer), nothing changes and
// nothing is raised.
TEST_F(SystemdContainerTest, AStartThatPolkitRefusesChangesNothingAndReportsNothing) {
  const ScHandle manager = Manager.OpenManager(std::nullopt, sc::ManagerConnect);
  ASSERT_NE(manager, NoScHandle);
  const ScHandle service = Manager.OpenServiceHandle(manager, "zsm-refused.service", sc::ServiceStart);
  ASSERT_NE(service, NoScHandle);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(Manager.RequestStart(service)) << "the backend sees the refusal";
  // Taken as the refusal it is, not given up at the end of the wait for a password.
  EXPECT_LT(std::chrono::steady_clock::now() - started, JobRequestTimeout / 3);
  Manager.Close(service);
  Manager.Close(manager);

  EXPECT_TRUE(StartStoppedService("", "zsm-refused.service"));
  // A start the manager had taken would show at once as pending; refused, the unit stays stopped.
  EXPECT_EQ(StateOf("zsm-refused.service"), sc::StateStopped);
  EXPECT_FALSE(IsServiceRunning("", "zsm-refused.service"));
  EXPECT_TRUE(IsServiceRunning("", "zsm-running.service")) << "the connection still serves";
}

TEST_F(SystemdContainerTest, AStartAndStopThatAPolkitRuleAllowsWork) {
  EXPECT_TRUE(StartStoppedService("", "zsm-allowed.service"));
  EXPECT_TRUE(WaitForRunning("zsm-allowed.service", true, 10s));
  EXPECT_TRUE(StopRunningService("", "zsm-allowed.service"));
  EXPECT_TRUE(WaitForRunning("zsm-allowed.service", false, 10s));
}

// On the machine's own system bus (its daemon's policy, systemd as PID 1), the changes another
// client of the bus makes are pushed to the user who watches.
TEST_F(SystemdContainerTest, ChangesAnotherClientMakesArePushedOnTheSystemBus) {
  const std::string unit = "zsm-allowed.service";
  ASSERT_TRUE(WaitForRunning(unit, false, 10s));
  Manager.WatchServices({{"", unit}});
  ASSERT_EQ(StateOf(unit), sc::StateStopped);  // the rules are at the bus before anything happens
  ASSERT_EQ(Manager.PushDescriptors().size(), 1u);
  TSystemdServiceManager other;
  {
    const TScopedServiceManager otherScope(other);
    EXPECT_TRUE(StartStoppedService("", unit));
  }
  EXPECT_TRUE(testing::WaitForPushedState(Manager, "", unit, sc::StateRunning, 10s));
  {
    const TScopedServiceManager otherScope(other);
    EXPECT_TRUE(StopRunningService("", unit));
  }
  EXPECT_TRUE(testing::WaitForPushedState(Manager, "", unit, sc::StateStopped, 10s));
}

// The person at the agent takes 20 s to type the password: longer than any ordinary call may wait.
TEST_F(SystemdContainerTest, AStartAnsweredByAnAuthenticationAgentAfterTwentySecondsWorks) {
  TAnsweringAgent agent(20s, RequiredEnvironment("ZSM_TEST_PASSWORD"));
  ASSERT_TRUE(agent.Ready());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(StartStoppedService("", "zsm-asked.service"));
  const auto took = std::chrono::steady_clock::now() - started;
  std::printf("start through the agent returned after %.1f s\n", std::chrono::duration<double>(took).count());
  EXPECT_TRUE(agent.Answering()) << "the start did not wait for the agent's answer";
  EXPECT_TRUE(WaitForRunning("zsm-asked.service", true, 10s));
}

}  // namespace
}  // namespace zelkor
