// SPDX-License-Identifier: GPL-3.0-or-later
// One meaning of systemd over two transports: the same cases, against the tier's private manager,
// through the sd-bus backend and through the bridged one (the program's own D-Bus client over the
// pipes of systemd-stdio-bridge, run directly and through the loopback sshd, as the Windows program
// runs its ssh client). Every backend must read the same states, paths and listing, and start and
// stop alike.
//
// Run by scripts/tiers/systemd.sh (see SystemdBackendTest.cpp for what it sets).

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "MachineBackoff.h"
#include "ProcessBridgeStream.h"
#include "ServiceUtils.h"
#include "TierEnvironment.h"
#include "platform/ManagerTrouble.h"
#include "platform/ServiceManager.h"
#include "platform/bridge/BridgedSystemd.h"
#include "platform/systemd/RemoteMachine.h"
#include "platform/systemd/SystemdServiceManager.h"

namespace zelkor {
namespace {

using namespace std::chrono_literals;
using testing::RequiredEnvironment;
using testing::TProcessBridgeStream;

enum class TTransport { SdBusLocal, SdBusOverSsh, BridgeDirect, BridgeOverSsh };

struct TBackendCase {
  const char* Name;
  TTransport Transport;
};

void PrintTo(const TBackendCase& backend, std::ostream* out) { *out << backend.Name; }

bool IsBridged(TTransport transport) {
  return transport == TTransport::BridgeDirect || transport == TTransport::BridgeOverSsh;
}

// The bridge to the private manager: run directly (the destination then only routes the name), or
// through ssh with the Linux program's own options, its messages in the stream's error log.
TBridgeOpener BridgeOpener(TTransport transport, int* opened = nullptr) {
  return [transport, opened](const std::string& destination, TDeadline, std::string& whyNot) -> std::unique_ptr<TBridgeStream> {
    std::vector<std::string> command =
        transport == TTransport::BridgeOverSsh
            ? RemoteBridgeCommand(destination, TProcessBridgeStream::ErrorLogMark)
            : std::vector<std::string>{"systemd-stdio-bridge", "--bus-path=" + RequiredEnvironment("DBUS_SYSTEM_BUS_ADDRESS")};
    auto stream = std::make_unique<TProcessBridgeStream>(command);
    if (!stream->Started()) {
      whyNot = "the bridge could not be started";
      return nullptr;
    }
    if (opened != nullptr) ++*opened;
    return stream;
  };
}

std::unique_ptr<TServiceManager> BackendOf(TTransport transport) {
  if (IsBridged(transport)) return CreateBridgedSystemdServiceManager(BridgeOpener(transport));
  return std::make_unique<TSystemdServiceManager>();
}

class SystemdTwoBackendsTest : public ::testing::TestWithParam<TBackendCase> {
 protected:
  void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }

  // The machine's name as the list of services holds it.
  std::string Machine() const {
    return GetParam().Transport == TTransport::SdBusLocal ? std::string() : RequiredEnvironment("ZSM_TEST_REMOTE_HOST");
  }

  std::optional<std::uint32_t> StateOf(const std::string& unit) {
    const ScHandle manager = Manager->OpenManager(Machine(), sc::ManagerConnect);
    if (manager == NoScHandle) return std::nullopt;
    const ScHandle service = Manager->OpenServiceHandle(manager, unit, sc::ServiceQueryStatus);
    std::optional<std::uint32_t> state;
    if (service != NoScHandle) state = Manager->QueryCurrentState(service);
    if (service != NoScHandle) Manager->Close(service);
    Manager->Close(manager);
    return state;
  }

  bool WaitForState(const std::string& unit, std::uint32_t state) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (StateOf(unit) == state) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::unique_ptr<TServiceManager> Manager = BackendOf(GetParam().Transport);
  TScopedServiceManager Scope{*Manager};
};

// What a service reads as through every backend. Running: nothing where it is not read (a service
// not running in the fixture); Path: nullptr where it varies with the machine.
struct TServiceCase {
  const char* Unit;
  std::optional<bool> Running;
  const char* Path;
};

const TServiceCase ServiceCases[] = {
    {"dbus.service", true, nullptr},
    {"zsm-installed.service", false, "/bin/echo \"two words\" plain"},
    {"zsm-alias.service", std::nullopt, "/bin/sleep infinity"},  // an alias reads as its unit
    {"zsm-no-exec.service", false, ""},
    {"zsm-undescribed.service", false, "/bin/sleep infinity"},
    {"zsm-missing.service", false, ""},
    {"zsm-template@.service", false, ""},
    {"", false, ""},
    {".service", false, ""},
    {"zsm-sleeper", false, ""},
    {"default.target", false, ""},
    {"bad name.service", false, ""},
};

TEST_P(SystemdTwoBackendsTest, ReadsEveryServiceAlikeOneByOneAndInARefreshBatch) {
  std::vector<TReadingQuestion> questions;
  for (const TServiceCase& test : ServiceCases) questions.push_back({Machine(), test.Unit, true, true});
  const std::vector<TGatheredReading> batch = GatherReadings(questions);
  ASSERT_EQ(batch.size(), std::size(ServiceCases));
  for (std::size_t index = 0; index < std::size(ServiceCases); ++index) {
    const TServiceCase& test = ServiceCases[index];
    SCOPED_TRACE(std::string("service '") + test.Unit + "'");
    const bool running = IsServiceRunning(Machine(), test.Unit);
    const std::string path = QueryServiceExePath(Machine(), test.Unit);
    if (test.Running) {
      EXPECT_EQ(running, *test.Running);
    }
    if (test.Path != nullptr) {
      EXPECT_EQ(path, test.Path);
    }
    EXPECT_FALSE(path.empty() && test.Path == nullptr) << "a running service has a path";
    EXPECT_EQ(batch[index].Running, std::optional<bool>(running)) << "the batch reads what a single question reads";
    EXPECT_EQ(batch[index].ExePath, std::optional<std::string>(path)) << "the batch reads what a single question reads";
  }
}

TEST_P(SystemdTwoBackendsTest, ListsWhatTheSdBusBackendListsLocally) {
  TSystemdServiceManager local;
  std::vector<TEnumEntry> expected;
  {
    const ScHandle manager = local.OpenManager(std::nullopt, sc::ManagerEnumerateService);
    ASSERT_NE(manager, NoScHandle);
    const std::optional<TEnumPage> page = local.Enumerate(manager, sc::TypeWin32, sc::StateAll, sc::EnumBufferSize, 0);
    ASSERT_TRUE(page);
    expected = page->Entries;
    local.Close(manager);
  }
  const ScHandle manager = Manager->OpenManager(Machine(), sc::ManagerEnumerateService);
  ASSERT_NE(manager, NoScHandle);
  // Paged through small buffers, as a Windows caller pages.
  std::vector<TEnumEntry> listed;
  std::uint32_t resume = 0;
  for (int pages = 0; pages < 1000; ++pages) {
    const std::optional<TEnumPage> page = Manager->Enumerate(manager, sc::TypeWin32, sc::StateAll, 400, resume);
    ASSERT_TRUE(page);
    listed.insert(listed.end(), page->Entries.begin(), page->Entries.end());
    if (!page->MoreData) break;
    resume = page->ResumeHandle;
  }
  EXPECT_EQ(listed, expected);
  std::map<std::string, std::string> names;
  for (const TEnumEntry& entry : listed) names[entry.ServiceName] = entry.DisplayName;
  EXPECT_EQ(names["zsm-installed.service"], "Zelkor test installed service");
  EXPECT_EQ(names["zsm-undescribed.service"], "zsm-undescribed.service");
  EXPECT_EQ(names.count("zsm-template@.service"), 0u);
  EXPECT_EQ(names.count("zsm-alias.service"), 0u);

  const std::optional<TEnumPage> drivers = Manager->Enumerate(manager, 0x0B, sc::StateAll, sc::EnumBufferSize, 0);
  ASSERT_TRUE(drivers);
  EXPECT_TRUE(drivers->Entries.empty());
  Manager->Close(manager);
}

TEST_P(SystemdTwoBackendsTest, StartsAndStopsAServiceAndRefusesWhatCannotBeDone) {
  const std::string unit = "zsm-bulk-021.service";
  StopRunningService(Machine(), unit);
  ASSERT_TRUE(WaitForState(unit, sc::StateStopped));
  EXPECT_TRUE(StartStoppedService(Machine(), unit));
  EXPECT_TRUE(WaitForState(unit, sc::StateRunning));
  EXPECT_TRUE(IsServiceRunning(Machine(), unit));
  EXPECT_FALSE(StartStoppedService(Machine(), unit)) << "a running service is not started again";
  EXPECT_TRUE(StopRunningService(Machine(), unit));
  EXPECT_TRUE(WaitForState(unit, sc::StateStopped));
  EXPECT_FALSE(StopRunningService(Machine(), unit));

  // A request the manager turns down is a failed request, with the manager's reason.
  const ScHandle manager = Manager->OpenManager(Machine(), sc::ManagerConnect);
  ASSERT_NE(manager, NoScHandle);
  const ScHandle service = Manager->OpenServiceHandle(manager, "zsm-manual-refused.service", sc::ServiceAllAccess);
  ASSERT_NE(service, NoScHandle);
  TakeManagerTrouble();
  EXPECT_FALSE(Manager->RequestStart(service)) << "the unit refuses a manual start";
  const std::optional<TManagerTrouble> trouble = TakeManagerTrouble();
  ASSERT_TRUE(trouble);
  EXPECT_EQ(trouble->Kind, TTroubleKind::Refused);
  EXPECT_FALSE(trouble->Detail.empty());
  Manager->Close(service);
  Manager->Close(manager);
}

const TBackendCase Backends[] = {
    {"SdBusLocal", TTransport::SdBusLocal},
    {"SdBusOverSsh", TTransport::SdBusOverSsh},
    {"BridgeDirect", TTransport::BridgeDirect},
    {"BridgeOverSsh", TTransport::BridgeOverSsh},
};

INSTANTIATE_TEST_SUITE_P(Transports, SystemdTwoBackendsTest, ::testing::ValuesIn(Backends),
                         [](const auto& info) { return std::string(info.param.Name); });

// A machine the ssh client cannot reach reads unreachable through either backend, with ssh's own
// words, within the connect time.
class SystemdUnreachedOverSshTest : public ::testing::TestWithParam<TBackendCase> {};

TEST_P(SystemdUnreachedOverSshTest, AClosedPortOrASilentHostIsUnreachedWithSshsWordsWithinTheConnectTime) {
  ::signal(SIGPIPE, SIG_IGN);
  struct THostCase {
    const char* Variable;
    const char* Words;  // a part of ssh's last words; "" where ssh says nothing
  };
  const THostCase hosts[] = {{"ZSM_TEST_CLOSED_HOST", "Connection refused"}, {"ZSM_TEST_SILENT_HOST", ""}};
  for (const THostCase& host : hosts) {
    SCOPED_TRACE(host.Variable);
    const std::unique_ptr<TServiceManager> manager = BackendOf(GetParam().Transport);
    TakeManagerTrouble();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(manager->OpenManager(RequiredEnvironment(host.Variable), sc::ManagerConnect), NoScHandle);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 12s);
    const std::optional<TManagerTrouble> trouble = TakeManagerTrouble();
    ASSERT_TRUE(trouble);
    EXPECT_EQ(trouble->Kind, TTroubleKind::Unreached);
    EXPECT_NE(trouble->Detail.find(host.Words), std::string::npos) << trouble->Detail;
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, SystemdUnreachedOverSshTest,
                         ::testing::Values(TBackendCase{"SdBusOverSsh", TTransport::SdBusOverSsh},
                                           TBackendCase{"BridgeOverSsh", TTransport::BridgeOverSsh}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The bridged backend keeps one live connection a machine, and opens a new one after a loss.
TEST(BridgedSystemdConnectionTest, OneBridgeServesEveryOperationOfAMachine) {
  ::signal(SIGPIPE, SIG_IGN);
  int opened = 0;
  const std::unique_ptr<TServiceManager> manager =
      CreateBridgedSystemdServiceManager(BridgeOpener(TTransport::BridgeDirect, &opened));
  TScopedServiceManager scope(*manager);
  const std::string machine = RequiredEnvironment("ZSM_TEST_REMOTE_HOST");
  EXPECT_TRUE(IsServiceRunning(machine, "dbus.service"));
  EXPECT_EQ(QueryServiceExePath(machine, "zsm-installed.service"), "/bin/echo \"two words\" plain");
  std::vector<TReadingQuestion> questions;
  for (int index = 1; index <= 150; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "zsm-bulk-%03d.service", index);
    questions.push_back({machine, name, true, true});
  }
  const std::vector<TGatheredReading> readings = GatherReadings(questions);
  for (std::size_t index = 0; index < readings.size(); ++index) {
    EXPECT_EQ(readings[index].ExePath, std::optional<std::string>("/bin/sleep infinity " + questions[index].ServiceName.substr(9, 3)));
  }
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace zelkor
