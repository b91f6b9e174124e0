// SPDX-License-Identifier: GPL-3.0-or-later
// The service-control operations and the watched-service record against a real Service Control
// Manager (Wine's, when run on Linux), with a test service of our own registered for each test.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Clock.h"
#include "RegisteredTestService.h"
#include "Service.h"
#include "ServiceUtils.h"
#include "VectorEntryList.h"
#include "platform/ServiceManager.h"

namespace zelkor {
namespace {

using testing::StateName;
using testing::TRegisteredTestService;
using testing::TTestServiceOptions;
using testing::TVectorEntryList;

// A file whose appearance ends the test service's current pending state: the service stays
// pending until the checks made in that state are done, however busy the machine.
class TPendingGate {
 public:
  TPendingGate() {
    static int made = 0;
    wchar_t directory[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, directory);
    FPath = std::filesystem::path(directory) /
            (L"zsm-gate-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made));
    std::filesystem::remove(FPath);
  }
  ~TPendingGate() { std::filesystem::remove(FPath); }
  TPendingGate(const TPendingGate&) = delete;
  TPendingGate& operator=(const TPendingGate&) = delete;

  void Open() const { std::ofstream{FPath}; }
  std::wstring Arguments() const { return L"--gate \"" + FPath.wstring() + L"\""; }

 private:
  std::filesystem::path FPath;
};

TTestServiceOptions SlowService(const TPendingGate& gate) {
  TTestServiceOptions options;
  options.Arguments = gate.Arguments();
  return options;
}

TService RecordOf(const TRegisteredTestService& service) {
  TService record;
  record.SetMachine("").SetServiceName(service.Name()).SetServiceDescription("Zelkor test service");
  return record;
}

// While the service is in a pending state, nothing counts as running or stopped and no request is made.
void ExpectNothingDoneWhilePending(const TRegisteredTestService& service, DWORD pendingState) {
  ASSERT_EQ(service.CurrentState(), pendingState) << "now " << StateName(service.CurrentState());
  EXPECT_FALSE(IsServiceRunning("", service.Name()));
  EXPECT_FALSE(StartStoppedService("", service.Name()));
  EXPECT_FALSE(StopRunningService("", service.Name()));
  ASSERT_EQ(service.CurrentState(), pendingState)
      << "the service left " << StateName(pendingState) << " during the checks, so they prove nothing";
}

TEST(Win32ServiceControl, StartsAStoppedServiceAndReturnsWithoutWaitingForIt) {
  const TPendingGate gate;
  const TRegisteredTestService service(SlowService(gate));
  ASSERT_EQ(service.CurrentState(), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_FALSE(IsServiceRunning("", service.Name()));
  EXPECT_FALSE(StopRunningService("", service.Name()));

  EXPECT_TRUE(StartStoppedService("", service.Name()));
  ExpectNothingDoneWhilePending(service, SERVICE_START_PENDING);

  gate.Open();
  ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
  EXPECT_TRUE(IsServiceRunning("", service.Name()));
  EXPECT_FALSE(StartStoppedService("", service.Name()));
  gate.Open();  // for the stop of the clean-up
}

TEST(Win32ServiceControl, StopsARunningServiceAndReturnsWithoutWaitingForIt) {
  const TPendingGate gate;
  const TRegisteredTestService service(SlowService(gate));
  ASSERT_TRUE(service.StartDirectly());
  gate.Open();
  ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));

  EXPECT_TRUE(StopRunningService("", service.Name()));
  ExpectNothingDoneWhilePending(service, SERVICE_STOP_PENDING);

  gate.Open();
  ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED));
  EXPECT_FALSE(IsServiceRunning("", service.Name()));
  EXPECT_FALSE(StopRunningService("", service.Name()));
}

TEST(Win32ServiceControl, AStartTheManagerRefusesStillCountsAsRequested) {
  TTestServiceOptions options;
  options.StartType = SERVICE_DISABLED;
  const TRegisteredTestService service(options);
  ASSERT_FALSE(service.StartDirectly()) << "the manager started a disabled service; the case cannot be shown";
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DISABLED));

  EXPECT_TRUE(StartStoppedService("", service.Name()));
  EXPECT_EQ(service.CurrentState(), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_FALSE(IsServiceRunning("", service.Name()));
}

// The record reads through the cache: a fresh reading after each request, the cache in between.
TEST(Win32ServiceControl, TheWatchedServiceRecordFollowsTheRealService) {
  const TPendingGate gate;
  const TRegisteredTestService service(SlowService(gate));
  TService record = RecordOf(service);
  TDateTime clockOffset = 0;
  const TScopedClock clock([base = LocalNow(), &clockOffset] { return base + clockOffset; });
  const TDateTime beyondTheCache = 31.0 / 86400.0;

  EXPECT_EQ(record.ServiceStatus(), ssStopped);
  EXPECT_EQ(record.ExeName(), service.BinaryPath());

  record.Start();
  EXPECT_EQ(record.ServiceStatus(), ssStopped) << "a service still starting is not running yet";
  EXPECT_EQ(service.CurrentState(), static_cast<DWORD>(SERVICE_START_PENDING));
  gate.Open();
  ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
  EXPECT_EQ(record.ServiceStatus(), ssStopped) << "answered from the cache";
  clockOffset += beyondTheCache;
  EXPECT_EQ(record.ServiceStatus(), ssActive);

  record.Stop();
  EXPECT_EQ(record.ServiceStatus(), ssStopped) << "a service that is stopping reads stopped at once";
  EXPECT_EQ(service.CurrentState(), static_cast<DWORD>(SERVICE_STOP_PENDING));
  gate.Open();
  ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED));
}

TEST(Win32ServiceControl, ListingShowsTheServiceUnderItsDisplayNameWithItsKeyName) {
  TTestServiceOptions options;
  // Letters outside Latin-1 and one outside the Basic Multilingual Plane (a UTF-16 surrogate pair).
  options.DisplayName = L"Zelkor Pr\u00fcfdienst \u2013 \u0394\u03b9\u03ac \U0001D11E";
  const TRegisteredTestService service(options);
  TVectorEntryList entries;

  ASSERT_TRUE(ListServices("", sc::TypeWin32, sc::StateAll, entries));

  const auto found = std::find_if(entries.Entries.begin(), entries.Entries.end(), [&](const auto& entry) {
    return entry.Object != nullptr && entry.Object->Value == service.Name();
  });
  ASSERT_NE(found, entries.Entries.end()) << "the test service is not listed";
  EXPECT_EQ(found->Text, service.DisplayName());
  EXPECT_EQ(found->Text.substr(0, 25), "Zelkor Pr\xC3\xBC" "fdienst \xE2\x80\x93 \xCE\x94");
  ClearListObjects(entries);
}

// Key names cross to the manager as UTF-16: one outside Latin-1 is found, and listed, as it stands.
TEST(Win32ServiceControl, ANonAsciiKeyNameIsFoundAndListedAsItStands) {
  TTestServiceOptions options;
  options.NameStem = L"ZsmPr\u00fcf\u2713\u03bb";
  const TRegisteredTestService service(options);
  ASSERT_EQ(service.Name().substr(0, 13), "ZsmPr\xC3\xBC" "f\xE2\x9C\x93\xCE\xBB");

  EXPECT_FALSE(IsServiceRunning("", service.Name()));
  EXPECT_EQ(QueryServiceExePath("", service.Name()), service.BinaryPath());
  TVectorEntryList entries;
  ASSERT_TRUE(ListServices("", sc::TypeWin32, sc::StateAll, entries));
  EXPECT_TRUE(std::any_of(entries.Entries.begin(), entries.Entries.end(), [&](const auto& entry) {
    return entry.Object != nullptr && entry.Object->Value == service.Name() && entry.Text == service.DisplayName();
  }));
  ClearListObjects(entries);
}

// The command line comes back exactly as registered: quotes, arguments and non-ASCII text kept.
TEST(Win32ServiceControl, TheExecutablePathIsTheCommandLineAsRegistered) {
  const std::wstring argumentCases[] = {
      L"",
      L"--pending-ms 200 --label \"two words\" C:\\data\\x.cfg",
      L"--label Pr\u00fcfung \u65e5\u672c  trailing-spaces-kept  ",
  };
  for (const std::wstring& arguments : argumentCases) {
    TTestServiceOptions options;
    options.Arguments = arguments;
    const TRegisteredTestService service(options);
    SCOPED_TRACE(service.BinaryPath());
    EXPECT_EQ(service.BinaryPath().front(), '"');
    EXPECT_EQ(QueryServiceExePath("", service.Name()), service.BinaryPath());
    EXPECT_EQ(RecordOf(service).ExeName(), service.BinaryPath());
  }
}

TEST(Win32ServiceControl, AServiceThatCannotBeFoundGivesFalseAndEmptyResults) {
  const TRegisteredTestService existing;
  const std::string nameCases[] = {
      "ZsmNeverRegistered_" + existing.Name(),
      "",
      // The system would read the name only up to the NUL and find the existing service.
      existing.Name() + std::string(1, '\0') + "x",
  };
  for (const std::string& name : nameCases) {
    SCOPED_TRACE("name of " + std::to_string(name.size()) + " bytes");
    EXPECT_FALSE(IsServiceRunning("", name));
    EXPECT_FALSE(StartStoppedService("", name));
    EXPECT_FALSE(StopRunningService("", name));
    EXPECT_EQ(QueryServiceExePath("", name), "");
    TService record;
    record.SetServiceName(name);
    EXPECT_EQ(record.ServiceStatus(), ssStopped);
  }
  EXPECT_EQ(existing.CurrentState(), static_cast<DWORD>(SERVICE_STOPPED)) << "nothing was started by mistake";
  EXPECT_EQ(QueryServiceExePath("", existing.Name()), existing.BinaryPath()) << "the existing one is found";
}

// The state operations pass a null machine name for the local machine, listing and path an empty
// one; the manager must take both as the local machine.
TEST(Win32ServiceManagerBackend, NullAndEmptyMachineNamesBothOpenTheLocalManager) {
  const std::unique_ptr<TServiceManager> backend = CreatePlatformServiceManager();
  const std::optional<std::string> machineCases[] = {std::nullopt, std::string()};
  for (const auto& machine : machineCases) {
    SCOPED_TRACE(machine ? "empty name" : "null name");
    const ScHandle manager = backend->OpenManager(machine, sc::ManagerConnect);
    ASSERT_NE(manager, NoScHandle);
    backend->Close(manager);
  }
  EXPECT_EQ(backend->OpenManager(std::string("local\0host", 10), sc::ManagerConnect), NoScHandle);
}

// One page holds what fits the buffer, in the order of the whole listing, and says that more follow.
TEST(Win32ServiceManagerBackend, ASmallBufferGivesTheEntriesThatFitAndReportsMore) {
  const std::unique_ptr<TServiceManager> backend = CreatePlatformServiceManager();
  const ScHandle manager = backend->OpenManager(std::nullopt, sc::ManagerConnect | sc::ManagerEnumerateService);
  ASSERT_NE(manager, NoScHandle);
  const auto whole = backend->Enumerate(manager, sc::TypeWin32, sc::StateAll, sc::EnumBufferSize, 0);
  const auto firstPage = backend->Enumerate(manager, sc::TypeWin32, sc::StateAll, 600, 0);
  const auto nothing = backend->Enumerate(manager, sc::TypeWin32, sc::StateAll, 0, 0);
  backend->Close(manager);

  ASSERT_TRUE(whole && firstPage && nothing);
  ASSERT_GT(whole->Entries.size(), firstPage->Entries.size());
  EXPECT_TRUE(firstPage->MoreData);
  EXPECT_FALSE(firstPage->Entries.empty());
  EXPECT_TRUE(std::equal(firstPage->Entries.begin(), firstPage->Entries.end(), whole->Entries.begin()));
  EXPECT_TRUE(nothing->MoreData);
  EXPECT_TRUE(nothing->Entries.empty());
}

}  // namespace
}  // namespace zelkor
