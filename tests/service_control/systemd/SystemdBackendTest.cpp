// SPDX-License-Identifier: GPL-3.0-or-later
// The systemd backend against a real manager: the private one of tests/fixtures/systemd, reached
// through DBUS_SYSTEM_BUS_ADDRESS, locally and over the fixture's loopback sshd.
//
// Run by scripts/tiers/systemd.sh, which starts the fixtures and sets:
//   DBUS_SYSTEM_BUS_ADDRESS     the private manager's bus
//   PATH                        the fixture's ssh wrapper first
//   ZSM_TEST_REMOTE_HOST        a host name that reaches the manager over ssh
//   ZSM_TEST_CLOSED_HOST        a host name whose port on 127.0.0.1 is closed
//   ZSM_TEST_SILENT_HOST        a host name whose ssh session connects but never answers
//   ZSM_TEST_SSH_INVOCATIONS    the file with one line per ssh invocation
//   ZSM_TEST_MANAGER_RUNTIME    the manager's runtime directory, where the slow unit waits for its gates

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <thread>

#include "MachineBackoff.h"
#include "ServiceUtils.h"
#include "VectorEntryList.h"
#include "platform/ServiceManager.h"
#include "platform/systemd/BusCallBatch.h"
#include "platform/systemd/BusConnector.h"
#include "platform/systemd/SystemdServiceManager.h"
#include "platform/systemd/UnitCalls.h"
#include "platform/systemd/UnitNames.h"
#include "TierEnvironment.h"

namespace zelkor {
namespace {

using namespace std::chrono_literals;
using testing::TVectorEntryList;

using testing::RequiredEnvironment;

std::size_t SshInvocations() {
  std::ifstream log(RequiredEnvironment("ZSM_TEST_SSH_INVOCATIONS"));
  std::size_t lines = 0;
  for (std::string line; std::getline(log, line);) ++lines;
  return lines;
}

// The ssh processes this test process started (through sd-bus) that are still running.
std::vector<pid_t> OwnSshChildren() {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::string::size_type open = line.find('(');
    const std::string::size_type close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char status = 0;
    pid_t parent = 0;
    rest >> status >> parent;
    if (parent == getpid() && line.substr(open + 1, close - open - 1) == "ssh" && status != 'Z') {
      children.push_back(static_cast<pid_t>(std::stol(line.substr(0, open))));
    }
  }
  return children;
}

// Watches, on a thread of its own, how many ssh processes that this test process started after the
// watch began run at the same time at most, until Stop.
class TSshOverlapWatch {
 public:
  TSshOverlapWatch()
      : FEarlier(OwnSshChildren()), FWatcher([this] {
          while (!FStop) {
            std::size_t running = 0;
            for (const pid_t ssh : OwnSshChildren()) running += std::count(FEarlier.begin(), FEarlier.end(), ssh) == 0;
            if (running > FMost) FMost = running;
            std::this_thread::sleep_for(10ms);
          }
        }) {}
  ~TSshOverlapWatch() { Stop(); }
  TSshOverlapWatch(const TSshOverlapWatch&) = delete;
  TSshOverlapWatch& operator=(const TSshOverlapWatch&) = delete;

  // The most that ran together.
  std::size_t Stop() {
    FStop = true;
    if (FWatcher.joinable()) FWatcher.join();
    return FMost;
  }

 private:
  const std::vector<pid_t> FEarlier;
  std::atomic<bool> FStop = false;
  std::atomic<std::size_t> FMost = 0;
  std::thread FWatcher;  // started last, once what it touches exists
};

// A host that accepts TCP connections and never says a word (no ssh banner), like a machine whose
// sshd hangs or a firewall that accepts and then drops. The kernel completes the handshake into the
// backlog, so nothing ever needs to be accepted.
class TSilentTcpPeer {
 public:
  explicit TSilentTcpPeer(const char* loopbackAddress) : FSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, loopbackAddress, &address.sin_addr);
    socklen_t length = sizeof address;
    if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(FSocket, 64) != 0 || getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on " << loopbackAddress;
      return;
    }
    FHost = "ssh://" + std::string(loopbackAddress) + ":" + std::to_string(ntohs(address.sin_port));
  }
  ~TSilentTcpPeer() {
    if (FSocket >= 0) close(FSocket);
  }
  TSilentTcpPeer(const TSilentTcpPeer&) = delete;
  TSilentTcpPeer& operator=(const TSilentTcpPeer&) = delete;

  // The machine name that reaches it through ssh.
  const std::string& Host() const { return FHost; }

 private:
  int FSocket;
  std::string FHost;
};

// Each test talks through a backend of its own, so its connections and memory start empty.
class SystemdBackendTest : public ::testing::Test {
 protected:
  TSystemdServiceManager Manager;
  TScopedServiceManager Scope{Manager};

  std::optional<std::uint32_t> StateOf(const std::string& machine, const std::string& unit) {
    const ScHandle manager = Manager.OpenManager(machine, sc::ManagerConnect);
    if (manager == NoScHandle) return std::nullopt;
    const ScHandle service = Manager.OpenServiceHandle(manager, unit, sc::ServiceQueryStatus);
    std::optional<std::uint32_t> state;
    if (service != NoScHandle) state = Manager.QueryCurrentState(service);
    if (service != NoScHandle) Manager.Close(service);
    Manager.Close(manager);
    return state;
  }

  // Polls until the unit reaches the state, for at most the time given.
  bool WaitForState(const std::string& unit, std::uint32_t state, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (StateOf("", unit) == state) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  void EnsureStopped(const std::string& unit) {
    StopRunningService("", unit);
    EXPECT_TRUE(WaitForState(unit, sc::StateStopped, 10s)) << unit;
  }
};

std::map<std::string, std::string> DisplayNamesByKey(const TVectorEntryList& list) {
  std::map<std::string, std::string> names;
  for (const auto& entry : list.Entries) names[entry.Object->Value] = entry.Text;
  return names;
}

TEST_F(SystemdBackendTest, ListsLoadedAndInstalledServicesOnceWithTheirDescriptions) {
  TVectorEntryList list;
  ASSERT_TRUE(ListServices("", sc::TypeWin32, sc::StateAll, list));
  const std::map<std::string, std::string> names = DisplayNamesByKey(list);
  ASSERT_EQ(names.size(), list.Entries.size()) << "a service is listed twice";

  EXPECT_EQ(names.at("dbus.service"), "D-Bus User Message Bus");         // loaded and running
  EXPECT_EQ(names.at("zsm-sleeper.service"), "Zelkor test sleeper");     // installed
  EXPECT_EQ(names.at("zsm-installed.service"), "Zelkor test installed service");
  EXPECT_EQ(names.at("zsm-undescribed.service"), "zsm-undescribed.service");
  EXPECT_EQ(names.count("zsm-template@.service"), 0u);
  EXPECT_EQ(names.count("zsm-alias.service"), 0u);
  for (const auto& [key, display] : names) EXPECT_TRUE(key.ends_with(".service")) << key;

  std::vector<std::string> keys;
  for (const auto& entry : list.Entries) keys.push_back(entry.Object->Value);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(SystemdBackendTest, ListingByStateMaskSplitsRunningFromStopped) {
  TVectorEntryList active;
  TVectorEntryList inactive;
  ASSERT_TRUE(ListServices("", sc::TypeWin32, sc::StateActive, active));
  ASSERT_TRUE(ListServices("", sc::TypeWin32, sc::StateInactive, inactive));
  EXPECT_EQ(DisplayNamesByKey(active).count("dbus.service"), 1u);
  EXPECT_EQ(DisplayNamesByKey(active).count("zsm-installed.service"), 0u);
  EXPECT_EQ(DisplayNamesByKey(inactive).count("zsm-installed.service"), 1u);
  EXPECT_EQ(DisplayNamesByKey(inactive).count("dbus.service"), 0u);
}

TEST_F(SystemdBackendTest, EnumerationPagesThroughSmallBuffersWithoutLossOrRepeat) {
  const ScHandle manager = Manager.OpenManager(std::nullopt, sc::ManagerEnumerateService);
  ASSERT_NE(manager, NoScHandle);
  const std::optional<TEnumPage> whole = Manager.Enumerate(manager, sc::TypeWin32, sc::StateAll, sc::EnumBufferSize, 0);
  ASSERT_TRUE(whole);
  EXPECT_FALSE(whole->MoreData);
  ASSERT_GT(whole->Entries.size(), 10u);

  std::vector<TEnumEntry> paged;
  std::uint32_t resume = 0;
  for (int pages = 0; pages < 1000; ++pages) {
    const std::optional<TEnumPage> page = Manager.Enumerate(manager, sc::TypeWin32, sc::StateAll, 400, resume);
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->Entries.empty());
    paged.insert(paged.end(), page->Entries.begin(), page->Entries.end());
    if (!page->MoreData) break;
    resume = page->ResumeHandle;
  }
  EXPECT_EQ(paged, whole->Entries);

  const std::optional<TEnumPage> drivers = Manager.Enumerate(manager, 0x0B, sc::StateAll, sc::EnumBufferSize, 0);
  ASSERT_TRUE(drivers);
  EXPECT_TRUE(drivers->Entries.empty()) << "no unit is a driver";
  Manager.Close(manager);
}

TEST_F(SystemdBackendTest, StartsAndStopsAService) {
  const std::string unit = "zsm-sleeper.service";
  EnsureStopped(unit);
  EXPECT_FALSE(IsServiceRunning("", unit));
  EXPECT_TRUE(StartStoppedService("", unit));
  EXPECT_TRUE(WaitForState(unit, sc::StateRunning, 10s));
  EXPECT_TRUE(IsServiceRunning("", unit));
  EXPECT_FALSE(StartStoppedService("", unit)) << "a running service is not started again";
  EXPECT_TRUE(StopRunningService("", unit));
  EXPECT_TRUE(WaitForState(unit, sc::StateStopped, 10s));
  EXPECT_FALSE(StopRunningService("", unit));
}

// The unit's start and stop each wait until this test lets them go on (a file of the manager's
// runtime directory), so they stay pending however long the machine takes to ask.
class TSlowUnitGates {
 public:
  TSlowUnitGates() { Close(); }
  ~TSlowUnitGates() {
    Open(FStart);  // nothing is left waiting
    Open(FStop);
    Close();
  }
  TSlowUnitGates(const TSlowUnitGates&) = delete;
  TSlowUnitGates& operator=(const TSlowUnitGates&) = delete;

  void OpenStart() const { Open(FStart); }
  void OpenStop() const { Open(FStop); }
  void Close() const {
    std::filesystem::remove(FStart);
    std::filesystem::remove(FStop);
  }

 private:
  static void Open(const std::filesystem::path& gate) { std::ofstream{gate}; }
  const std::filesystem::path FRuntime{RequiredEnvironment("ZSM_TEST_MANAGER_RUNTIME")};
  const std::filesystem::path FStart = FRuntime / "zsm-slow-start.go";
  const std::filesystem::path FStop = FRuntime / "zsm-slow-stop.go";
};

TEST_F(SystemdBackendTest, ASlowStartReadsStartPendingAndASlowStopStopPending) {
  const std::string unit = "zsm-slow-start.service";
  const TSlowUnitGates gates;
  gates.OpenStop();
  EnsureStopped(unit);
  gates.Close();
  ASSERT_TRUE(StartStoppedService("", unit));
  EXPECT_EQ(StateOf("", unit), sc::StateStartPending) << "pending from the moment the request is taken";
  EXPECT_FALSE(IsServiceRunning("", unit));
  EXPECT_FALSE(StartStoppedService("", unit)) << "no request while it starts";
  EXPECT_FALSE(StopRunningService("", unit)) << "no request while it starts";
  gates.OpenStart();
  ASSERT_TRUE(WaitForState(unit, sc::StateRunning, 10s));

  ASSERT_TRUE(StopRunningService("", unit));
  EXPECT_EQ(StateOf("", unit), sc::StateStopPending) << "pending from the moment the request is taken";
  EXPECT_FALSE(IsServiceRunning("", unit));
  gates.OpenStop();
  EXPECT_TRUE(WaitForState(unit, sc::StateStopped, 10s));
}

TEST_F(SystemdBackendTest, EveryStateQueryOnAHandleAnswersWhateverTheOpeningAccess) {
  struct TCase {
    const char* Unit;
    std::uint32_t Access;
    std::uint32_t Expected;
  };
  const TCase cases[] = {
      {"dbus.service", sc::ServiceQueryStatus, sc::StateRunning},
      {"dbus.service", sc::ServiceQueryConfig, sc::StateRunning},
      {"dbus.service", 0, sc::StateRunning},
      {"zsm-installed.service", sc::ServiceAllAccess, sc::StateStopped},
      {"zsm-installed.service", 0, sc::StateStopped},
  };
  for (const TCase& test : cases) {
    const ScHandle manager = Manager.OpenManager(std::nullopt, sc::ManagerConnect);
    ASSERT_NE(manager, NoScHandle);
    const ScHandle service = Manager.OpenServiceHandle(manager, test.Unit, test.Access);
    ASSERT_NE(service, NoScHandle) << test.Unit;
    EXPECT_EQ(Manager.QueryCurrentState(service), test.Expected) << test.Unit << " access " << test.Access;
    EXPECT_EQ(Manager.QueryCurrentState(service), test.Expected) << test.Unit << " access " << test.Access;
    std::uint32_t needed = 0;
    std::string path;
    EXPECT_FALSE(Manager.QueryConfig(service, 0, needed, path));
    EXPECT_TRUE(Manager.QueryConfig(service, needed, needed, path)) << test.Unit;
    EXPECT_FALSE(path.empty()) << test.Unit;
    Manager.Close(service);
    Manager.Close(manager);
  }
}

TEST_F(SystemdBackendTest, AFailedServiceReadsStoppedAndCanBeStartedAgain) {
  const std::string unit = "zsm-failing.service";
  ASSERT_TRUE(StartStoppedService("", unit));
  ASSERT_TRUE(WaitForState(unit, sc::StateStopped, 10s));
  EXPECT_FALSE(IsServiceRunning("", unit));
  EXPECT_TRUE(StartStoppedService("", unit));
}

TEST_F(SystemdBackendTest, AMissingOrMisnamedServiceGivesFalseAndEmpty) {
  const std::string names[] = {"zsm-missing.service", "", ".service", "zsm-sleeper", "default.target",
                               "bad name.service", "zsm-template@.service"};
  for (const std::string& name : names) {
    EXPECT_FALSE(IsServiceRunning("", name)) << name;
    EXPECT_FALSE(StartStoppedService("", name)) << name;
    EXPECT_FALSE(StopRunningService("", name)) << name;
    EXPECT_EQ(QueryServiceExePath("", name), "") << name;
  }
}

TEST_F(SystemdBackendTest, BinaryPathIsTheFirstCommandLine) {
  struct TCase {
    const char* Unit;
    const char* Expected;
  };
  const TCase cases[] = {
      {"zsm-sleeper.service", "/bin/sleep infinity"},
      {"zsm-installed.service", "/bin/echo \"two words\" plain"},
      {"zsm-no-exec.service", ""},
      {"zsm-alias.service", "/bin/sleep infinity"},
  };
  for (const TCase& test : cases) EXPECT_EQ(QueryServiceExePath("", test.Unit), test.Expected) << test.Unit;
}

TEST_F(SystemdBackendTest, AClosedPortIsUnreachableWithinTheTimeoutAndRemembered) {
  const std::string host = RequiredEnvironment("ZSM_TEST_CLOSED_HOST");
  const std::size_t before = SshInvocations();
  EXPECT_FALSE(IsServiceRunning(host, "zsm-sleeper.service"));
  EXPECT_EQ(SshInvocations() - before, 1u) << "one connection attempt";

  EXPECT_EQ(QueryServiceExePath(host, "zsm-sleeper.service"), "");
  EXPECT_EQ(SshInvocations() - before, 1u) << "an unreachable machine is tried once, then paused";

  TVectorEntryList list;
  EXPECT_FALSE(ListServices(host, sc::TypeWin32, sc::StateAll, list));
  EXPECT_TRUE(list.Entries.empty());
  EXPECT_EQ(SshInvocations() - before, 2u) << "a listing the user asks for tries the machine again";
}

TEST_F(SystemdBackendTest, NamesThatSshCouldTakeForOptionsNeverReachSsh) {
  const std::filesystem::path marker =
      std::filesystem::temp_directory_path() / ("zsm-ssh-option-" + std::to_string(getpid()));
  const std::string names[] = {"-oProxyCommand=touch " + marker.string(), "-oProxyCommand=touch\t" + marker.string(),
                               "two words", "line\nbreak", "-"};
  const std::size_t before = SshInvocations();
  for (const std::string& name : names) {
    EXPECT_FALSE(IsServiceRunning(name, "zsm-sleeper.service")) << name;
    EXPECT_EQ(QueryServiceExePath(name, "zsm-sleeper.service"), "") << name;
  }
  EXPECT_EQ(SshInvocations(), before);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(SystemdBackendTest, ARemoteRefreshOfTenServicesUsesOneSshConnection) {
  const std::string host = RequiredEnvironment("ZSM_TEST_REMOTE_HOST");
  const std::size_t before = SshInvocations();
  for (int index = 1; index <= 10; ++index) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", index);
    const std::string unit = std::string("zsm-bulk-") + number + ".service";
    EXPECT_FALSE(IsServiceRunning(host, unit)) << unit;
    EXPECT_EQ(QueryServiceExePath(host, unit), std::string("/bin/sleep infinity ") + number) << unit;
  }
  TVectorEntryList list;
  EXPECT_TRUE(ListServices(host, sc::TypeWin32, sc::StateAll, list));
  EXPECT_EQ(DisplayNamesByKey(list).at("zsm-bulk-001.service"), "Zelkor bulk test service 001");
  EXPECT_EQ(SshInvocations() - before, 1u);
}

TEST_F(SystemdBackendTest, ARemotePeerThatNeverAnswersIsGivenUpWithinTheTimeoutAndItsSshEnded) {
  const std::string host = RequiredEnvironment("ZSM_TEST_SILENT_HOST");
  // Given up on at all: a backend that waited without end would hold this test until the tier's
  // time limit ends it.
  const std::size_t before = SshInvocations();
  EXPECT_FALSE(IsServiceRunning(host, "zsm-sleeper.service"));
  EXPECT_EQ(SshInvocations() - before, 1u) << "one connection attempt";
  EXPECT_TRUE(OwnSshChildren().empty()) << "the ssh of a connection given up on is left running";

  EXPECT_EQ(QueryServiceExePath(host, "zsm-sleeper.service"), "");
  EXPECT_EQ(SshInvocations() - before, 1u) << "a hung machine is remembered";
}

// Ten refreshes, 30 s apart on the pause's clock, of two watched services on a host that accepts
// and never answers: what a refresh asks per row, with ssh's own (real) connect timeout. Without the
// pause every refresh held the program for one whole timeout. What holds the program is the number
// of connection attempts, each one timeout long: pauses of 30, 60 and 120 s counted from the end of
// each failed attempt leave three (at the first, third and sixth refresh), counted from its start
// four. The time taken is only reported.
TEST_F(SystemdBackendTest, ADeadHostHoldsTenRefreshesForAFewTimeoutsOnly) {
  const TSilentTcpPeer peer("127.0.0.2");
  const std::string host = peer.Host();
  ASSERT_FALSE(host.empty());

  const auto simulatedStart = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point tickStartedAt{};  // real time
  int tick = 0;
  TMachineBackoff backoff([&] {
    return simulatedStart + tick * TMachineBackoff::FirstPause + (std::chrono::steady_clock::now() - tickStartedAt);
  });
  const TScopedMachineBackoff backoffScope(backoff);

  const std::size_t before = SshInvocations();
  std::chrono::steady_clock::duration blocked{};
  for (tick = 0; tick < 10; ++tick) {
    tickStartedAt = std::chrono::steady_clock::now();
    for (const char* unit : {"zsm-sleeper.service", "zsm-installed.service"}) {
      EXPECT_FALSE(IsServiceRunning(host, unit));
      EXPECT_EQ(QueryServiceExePath(host, unit), "");
    }
    blocked += std::chrono::steady_clock::now() - tickStartedAt;
  }
  const double seconds = std::chrono::duration<double>(blocked).count();
  const std::size_t attempts = SshInvocations() - before;
  std::printf("dead host: 10 refreshes held the caller %.1f s in all, in %zu connection attempts\n", seconds,
              attempts);
  EXPECT_GE(attempts, 3u);
  EXPECT_LE(attempts, 4u);
  EXPECT_TRUE(OwnSshChildren().empty());
}

TEST_F(SystemdBackendTest, AConnectionThatBreaksIsReplacedAtTheNextOpen) {
  const std::string host = RequiredEnvironment("ZSM_TEST_REMOTE_HOST");
  const std::string unit = "zsm-bulk-012.service";
  const std::size_t before = SshInvocations();
  ASSERT_EQ(QueryServiceExePath(host, unit), "/bin/sleep infinity 012");
  const std::vector<pid_t> ssh = OwnSshChildren();
  ASSERT_EQ(ssh.size(), 1u);
  ASSERT_EQ(kill(ssh.front(), SIGKILL), 0);  // the ssh this test's backend started
  // Gone (or only a zombie, which no longer serves) before the next question.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!OwnSshChildren().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(OwnSshChildren().empty()) << "the killed ssh is still running";

  EXPECT_EQ(QueryServiceExePath(host, unit), "/bin/sleep infinity 012");
  EXPECT_EQ(SshInvocations() - before, 2u);
}

TEST_F(SystemdBackendTest, StartsAndStopsARemoteService) {
  const std::string host = RequiredEnvironment("ZSM_TEST_REMOTE_HOST");
  const std::string unit = "zsm-bulk-011.service";
  EXPECT_TRUE(StartStoppedService(host, unit));
  EXPECT_TRUE(WaitForState(unit, sc::StateRunning, 10s));
  EXPECT_TRUE(IsServiceRunning(host, unit));
  EXPECT_TRUE(StopRunningService(host, unit));
  EXPECT_TRUE(WaitForState(unit, sc::StateStopped, 10s));
}

}  // namespace
}  // namespace zelkor

namespace zelkor {
namespace {

// What a refresh's batch reads of each service, beside what the single questions read of it.
struct TBatchAndSingles {
  std::vector<TGatheredReading> Batch;
  std::vector<bool> SingleRunning;
  std::vector<std::string> SinglePaths;
};

TBatchAndSingles ReadBothWays(const std::string& machine, const std::vector<std::string>& names) {
  std::vector<TReadingQuestion> questions;
  for (const std::string& name : names) questions.push_back({machine, name, true, true});
  TBatchAndSingles readings;
  readings.Batch = GatherReadings(questions);
  for (const std::string& name : names) {
    readings.SingleRunning.push_back(IsServiceRunning(machine, name));
    readings.SinglePaths.push_back(QueryServiceExePath(machine, name));
  }
  return readings;
}

std::string BulkUnit(int index) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", index);
  return std::string("zsm-bulk-") + number + ".service";
}

TEST_F(SystemdBackendTest, ARefreshBatchReadsWhatSingleQuestionsReadLocallyAndOverSsh) {
  const std::vector<std::string> names = {
      "dbus.service",          "zsm-sleeper.service",     "zsm-alias.service",   "zsm-installed.service",
      "zsm-no-exec.service",   "zsm-missing.service",     "",
      ".service",              "zsm-sleeper",             "default.target",      "bad name.service",
      "zsm-template@.service", "zsm-undescribed.service", "dbus.service"};
  for (const std::string& machine : {std::string(), RequiredEnvironment("ZSM_TEST_REMOTE_HOST")}) {
    const std::size_t sshBefore = SshInvocations();
    const TBatchAndSingles readings = ReadBothWays(machine, names);
    for (std::size_t index = 0; index < names.size(); ++index) {
      SCOPED_TRACE("machine '" + machine + "', service '" + names[index] + "'");
      EXPECT_EQ(readings.Batch[index].Running, std::optional<bool>(readings.SingleRunning[index]));
      EXPECT_EQ(readings.Batch[index].ExePath, std::optional<std::string>(readings.SinglePaths[index]));
    }
    EXPECT_EQ(readings.Batch[0].Running, std::optional<bool>(true));
    EXPECT_EQ(readings.Batch[2].ExePath, std::optional<std::string>("/bin/sleep infinity"));
    if (!machine.empty()) {
      EXPECT_EQ(SshInvocations() - sshBefore, 1u) << "one connection for batch and singles";
    }
  }
}

// More services than may await their answers at once on one connection: every one is still answered,
// and each answer lands on its own service.
TEST_F(SystemdBackendTest, ABatchOfMoreServicesThanMayAwaitAnswersAtOnceAnswersEveryOneInItsPlace) {
  std::vector<std::string> names;
  for (int index = 1; index <= 150; ++index) names.push_back(BulkUnit(index));
  for (const std::string& machine : {std::string(), RequiredEnvironment("ZSM_TEST_REMOTE_HOST")}) {
    const TBatchAndSingles readings = ReadBothWays(machine, names);
    for (std::size_t index = 0; index < names.size(); ++index) {
      SCOPED_TRACE("machine '" + machine + "', service '" + names[index] + "'");
      EXPECT_EQ(readings.Batch[index].ExePath, "/bin/sleep infinity " + names[index].substr(9, 3));
      EXPECT_EQ(readings.Batch[index].Running, std::optional<bool>(readings.SingleRunning[index]));
    }
  }
}

// Two machines connected at once by one refresh: the one that answers is read, the one whose session
// never says a word reads as unreachable, is paused, and leaves no ssh behind.
TEST_F(SystemdBackendTest, ARefreshConnectsToItsMachinesAtOnceAndAHungOneReadsUnreachable) {
  const std::string silent = RequiredEnvironment("ZSM_TEST_SILENT_HOST");
  const std::string remote = RequiredEnvironment("ZSM_TEST_REMOTE_HOST");
  TMachineBackoff backoff;
  const TScopedMachineBackoff backoffScope(backoff);
  const std::size_t before = SshInvocations();
  TSshOverlapWatch overlap;
  const std::vector<TGatheredReading> answers = GatherReadings(
      {{silent, "zsm-sleeper.service", true, true}, {remote, "dbus.service", true, true}, {"", "dbus.service", true, false}});
  // The hung machine's ssh waits out its whole connect timeout: connected at once, the other
  // machine's ssh runs beside it; one after the other, never.
  EXPECT_EQ(overlap.Stop(), 2u) << "the machines' connections were not under way together";
  EXPECT_EQ(answers[0].Running, std::optional<bool>(false));
  EXPECT_EQ(answers[0].ExePath, std::optional<std::string>(""));
  EXPECT_EQ(answers[1].Running, std::optional<bool>(true));
  EXPECT_NE(answers[1].ExePath.value_or(""), "");
  EXPECT_EQ(answers[2].Running, std::optional<bool>(true));
  EXPECT_EQ(SshInvocations() - before, 2u);
  EXPECT_FALSE(backoff.MayTry(silent));
  EXPECT_TRUE(OwnSshChildren().size() <= 1u) << "only the live connection's ssh stays";
}

TEST_F(SystemdBackendTest, NoMoreCallsOfABatchAwaitTheirAnswersAtOnceThanTheBusAllows) {
  const std::shared_ptr<TBusConnection> connection = ConnectToServiceManager("");
  ASSERT_TRUE(connection);
  TBusCallBatch batch(*connection);
  std::vector<std::size_t> calls;
  for (int index = 1; index <= 150; ++index) {
    const std::string path = UnitObjectPath(BulkUnit(index));
    calls.push_back(batch.SendGetProperty(path.c_str(), "org.freedesktop.systemd1.Unit", "Id"));
  }
  ASSERT_EQ(batch.Wait(BusCallTimeout), TBusOutcome::Ok);
  EXPECT_EQ(batch.PeakInFlight(), TBusCallBatch::MaxInFlight);
  for (std::size_t index = 0; index < calls.size(); ++index) {
    const char* id = nullptr;
    sd_bus_message* reply = batch.Reply(calls[index]);
    ASSERT_NE(reply, nullptr) << index;
    ASSERT_GT(sd_bus_message_read(reply, "v", "s", &id), 0) << index;
    EXPECT_EQ(std::string(id), BulkUnit(static_cast<int>(index) + 1));
  }
}

// The listing gives a unit's states and its job as one snapshot: a start or stop that is under way
// reads not running from the moment the request is taken until the unit has really started, and a
// unit that has started reads running, never a mixture of before and after.
TEST_F(SystemdBackendTest, ARefreshBatchReadsAStartOrStopUnderWayAsNotRunning) {
  const std::string unit = "zsm-slow-start.service";
  const auto batchReadsRunning = [&] { return GatherReadings({{"", unit, true, false}}).at(0).Running; };
  const TSlowUnitGates gates;
  gates.OpenStop();
  EnsureStopped(unit);
  gates.Close();
  ASSERT_TRUE(StartStoppedService("", unit));
  EXPECT_EQ(batchReadsRunning(), std::optional<bool>(false)) << "start pending";
  gates.OpenStart();
  ASSERT_TRUE(WaitForState(unit, sc::StateRunning, 10s));
  EXPECT_EQ(batchReadsRunning(), std::optional<bool>(true));
  ASSERT_TRUE(StopRunningService("", unit));
  EXPECT_EQ(batchReadsRunning(), std::optional<bool>(false)) << "stop pending";
  gates.OpenStop();
  EXPECT_TRUE(WaitForState(unit, sc::StateStopped, 10s));
  EXPECT_EQ(batchReadsRunning(), std::optional<bool>(false));
}

}  // namespace
}  // namespace zelkor
