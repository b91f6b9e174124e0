// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceUtils.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "FakeServiceManager.h"
#include "VectorEntryList.h"

namespace zelkor {
namespace {

using testing::TFakeService;
using testing::TFakeServiceManager;
using testing::TVectorEntryList;

// Fixture shared by every test here. The free functions under test reach Fake while Scope lives,
// which is why the tests can inspect Fake.Calls afterwards. TearDown then checks that handles were
// balanced.
class ServiceUtilsTest : public ::testing::Test {
 protected:
  // TearDown runs after each test body, including every parameterised row. A test that leaks a
  // handle or closes one twice therefore fails here even if its own expectations passed.
  void TearDown() override {
    EXPECT_EQ(Fake.OpenHandleCount(), 0u) << "a handle was left open";
    EXPECT_EQ(Fake.StrayCloses, 0u) << "a handle was closed twice or was never open";
  }

  std::string PathOf(const std::string& machine, const std::string& name) { return QueryServiceExePath(machine, name); }

  TFakeServiceManager Fake;
  // Declared after Fake, so it is constructed after the fake it is given and destroyed before it.
  // Swapping the two members would leave Scope referring to a destroyed fake while it is torn
  // down.
  TScopedServiceManager Scope{Fake};
};

// What each state operation gives, and that it closes every handle it opened, on every row of the
// failure table.
struct TStateCase {
  const char* Situation;
  // Sets up the fake before the operations run. The empty arrange of the first row adds no machine
  // at all, which is what "cannot be reached" means here.
  std::function<void(TFakeServiceManager&)> Arrange;
  // Expected results of IsServiceRunning, StartStoppedService and StopRunningService, in that
  // order.
  bool Running, Started, Stopped;
  std::size_t Requests;  // start or stop requests made by Start + Stop together
  // Lets gtest print a failing row by its Situation text instead of dumping its bytes.
  friend void PrintTo(const TStateCase& c, std::ostream* out) { *out << c.Situation; }
};

class StateOperationTest : public ServiceUtilsTest, public ::testing::WithParamInterface<TStateCase> {};

// All three operations run in sequence against the same arranged fake. Only the request count is
// checked across them.
TEST_P(StateOperationTest, GivesTheResultOfItsRowAndClosesEveryHandle) {
  const TStateCase& row = GetParam();
  row.Arrange(Fake);

  EXPECT_EQ(IsServiceRunning("SRV01", "Svc"), row.Running);
  EXPECT_EQ(StartStoppedService("SRV01", "Svc"), row.Started);
  // Without this, the "stopped" row's start request would move the service to running. The stop
  // operation would then find a running service and report true, against the row's expected false.
  Fake.ApplyRequests = false;  // keep the state for the stop operation
  EXPECT_EQ(StopRunningService("SRV01", "Svc"), row.Stopped);
  // For the "running" row this is 0 Start calls plus 1 Control call from the stop, giving the
  // row's 1.
  EXPECT_EQ(Fake.CountCalls("Start") + Fake.CountCalls("Control"), row.Requests);
}

// Every row's operations use machine "SRV01" and service "Svc". Returning the service lets a row
// set flags such as RefusesRequests on it.
TFakeService& Svc(TFakeServiceManager& fake, std::uint32_t state) { return fake.AddService("SRV01", "Svc", state); }

// The pending and paused rows show that only an exact running or stopped state leads to a request.
// The refused rows show that Started and Stopped report that a request was sent, not that the
// manager carried it out.
INSTANTIATE_TEST_SUITE_P(
    FailureTable, StateOperationTest,
    ::testing::Values(
        TStateCase{"machine cannot be reached", [](auto&) {}, false, false, false, 0},
        TStateCase{"no such service", [](auto& f) { Svc(f, sc::StateRunning); f.Machines["SRV01"].Services.clear(); },
                   false, false, false, 0},
        TStateCase{"state query fails", [](auto& f) { Svc(f, sc::StateRunning); f.FailStatusQueries = true; },
                   false, false, false, 0},
        TStateCase{"running", [](auto& f) { Svc(f, sc::StateRunning); }, true, false, true, 1},
        TStateCase{"stopped", [](auto& f) { Svc(f, sc::StateStopped); }, false, true, false, 1},
        TStateCase{"start pending", [](auto& f) { Svc(f, sc::StateStartPending); }, false, false, false, 0},
        TStateCase{"stop pending", [](auto& f) { Svc(f, sc::StateStopPending); }, false, false, false, 0},
        TStateCase{"continue pending", [](auto& f) { Svc(f, sc::StateContinuePending); }, false, false, false, 0},
        TStateCase{"pause pending", [](auto& f) { Svc(f, sc::StatePausePending); }, false, false, false, 0},
        TStateCase{"paused", [](auto& f) { Svc(f, sc::StatePaused); }, false, false, false, 0},
        TStateCase{"refused start still counts as requested",
                   [](auto& f) { Svc(f, sc::StateStopped).RefusesRequests = true; }, false, true, false, 1},
        TStateCase{"refused stop still counts as requested",
                   [](auto& f) { Svc(f, sc::StateRunning).RefusesRequests = true; }, true, false, true, 1}),
    [](const auto& info) {
      // gtest parameter names may hold only letters, digits and underscores, so every other
      // character becomes '_'. For example, "start pending" becomes "start_pending".
      std::string name = info.param.Situation;
      // The cast avoids passing a negative char to isalnum, which is undefined behaviour.
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Collects the Machine argument of each OpenManager call in call order. Each operation opens the
// manager once, so the five entries line up with the five calls.
TEST_F(ServiceUtilsTest, StateOperationsPassANullNameForTheLocalMachineButListingAndPathPassEmptyText) {
  // The service is added under machine "" so that every operation below finds it.
  Fake.AddService("", "Svc", sc::StateStopped, "Display", "C:\\svc.exe");
  TVectorEntryList list;

  IsServiceRunning("", "Svc");
  StartStoppedService("", "Svc");
  StopRunningService("", "Svc");
  ListServices("", sc::TypeWin32, sc::StateAll, list);
  QueryServiceExePath("", "Svc");

  std::vector<std::optional<std::string>> passed;
  for (const auto& call : Fake.Calls) {
    if (call.Operation == "OpenManager") passed.push_back(call.Machine);
  }
  const std::vector<std::optional<std::string>> expected{std::nullopt, std::nullopt, std::nullopt, "", ""};
  EXPECT_EQ(passed, expected);
}

// accessOf clears the call log, runs one operation, and returns the last access values given to
// OpenManager and OpenService. A second value of 0 means no service was opened.
TEST_F(ServiceUtilsTest, EachOperationAsksOnlyForTheAccessItNeeds) {
  Fake.AddService("M", "Svc", sc::StateStopped, "Display", "x");
  TVectorEntryList list;
  const auto accessOf = [&](const std::function<void()>& operation) {
    Fake.Calls.clear();
    operation();
    std::pair<std::uint32_t, std::uint32_t> masks{};
    for (const auto& call : Fake.Calls) {
      if (call.Operation == "OpenManager") masks.first = call.Value;
      if (call.Operation == "OpenService") masks.second = call.Value;
    }
    return masks;
  };
  using Masks = std::pair<std::uint32_t, std::uint32_t>;
  // The three per-service state operations ask the same manager access but different service
  // access. The listing uses its own manager access and opens no service.
  EXPECT_EQ(accessOf([] { IsServiceRunning("M", "Svc"); }), (Masks{0x0001, 0x0004}));
  EXPECT_EQ(accessOf([] { StartStoppedService("M", "Svc"); }), (Masks{0x0001, 0x0014}));
  EXPECT_EQ(accessOf([] { StopRunningService("M", "Svc"); }), (Masks{0x0001, 0x0024}));
  EXPECT_EQ(accessOf([&] { ListServices("M", sc::TypeWin32, sc::StateAll, list); }), (Masks{0x0005, 0}));
  EXPECT_EQ(accessOf([] { QueryServiceExePath("M", "Svc"); }), (Masks{0x0001, 0x0001}));
}

// Only query and enumerate rights are granted, yet the state still reads as running and the path
// still reads. The stop fails without sending anything.
TEST_F(ServiceUtilsTest, AUserWithoutStartAndStopRightsStillReadsTheTrueState) {
  TFakeService& service = Fake.AddService("M", "Svc", sc::StateRunning, "Display", "x");
  Fake.Machines["M"].GrantedManagerAccess = sc::ManagerConnect | sc::ManagerEnumerateService;
  service.GrantedAccess = sc::ServiceQueryStatus | sc::ServiceQueryConfig;

  EXPECT_TRUE(IsServiceRunning("M", "Svc"));
  EXPECT_FALSE(StopRunningService("M", "Svc"));
  // The service is not granted stop access, so no control request reaches the fake.
  EXPECT_EQ(Fake.CountCalls("Control"), 0u);
  EXPECT_EQ(QueryServiceExePath("M", "Svc"), "x");
}

// Zeta is added before Alpha while its display name sorts after. The entries follow the manager's
// insertion order, not any sorting.
TEST_F(ServiceUtilsTest, ListServicesAppendsDisplayNamesWithKeyNamesInTheManagersOrder) {
  Fake.AddService("M", "Zeta", sc::StateRunning, "Last Alphabetically");
  Fake.AddService("M", "Alpha", sc::StateStopped, "First Alphabetically");
  TVectorEntryList list;
  // A pre-existing entry, used to show that ListServices appends and never clears.
  list.Append("kept", nullptr);

  EXPECT_TRUE(ListServices("M", sc::TypeWin32, sc::StateAll, list));
  EXPECT_TRUE(ListServices("M", sc::TypeWin32, sc::StateAll, list));

  // One kept entry plus two services per listing, times two listings: 1 + 2 × 2 = 5.
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Entries[0].Text, "kept");
  EXPECT_EQ(list.Entries[1].Text, "Last Alphabetically");
  // Each entry's text is the display name, and its object holds the key name.
  EXPECT_EQ(list.Entries[1].Object->Value, "Zeta");
  EXPECT_EQ(list.Entries[2].Object->Value, "Alpha");
  EXPECT_EQ(list.Entries[3].Object->Value, "Zeta") << "a second listing appends every service again";
  // Each listing creates new objects, so the two entries for Zeta do not share one.
  EXPECT_NE(list.Entries[1].Object, list.Entries[3].Object);
}

TEST_F(ServiceUtilsTest, ListServicesLeavesTheListAloneWhenTheManagerCannotBeOpened) {
  TVectorEntryList list;
  list.Append("kept", nullptr);
  // The manager cannot be opened, so the call returns false before touching the list; the kept
  // entry stays alone.
  EXPECT_FALSE(ListServices("nowhere", sc::TypeWin32, sc::StateAll, list));
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(ServiceUtilsTest, ListServicesOfAMachineWithoutServicesSucceedsWithNothingAppended) {
  // operator[] creates an empty machine entry, so the machine is reachable but lists nothing.
  Fake.Machines["M"];
  TVectorEntryList list;
  EXPECT_TRUE(ListServices("M", sc::TypeWin32, sc::StateAll, list));
  EXPECT_EQ(list.Count(), 0);
}

// Names long enough that a few hundred services overflow one enumeration buffer.
void AddManyServices(TFakeServiceManager& fake, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = "Service" + std::to_string(i);
    // For i = 0 the display name is "Service0" followed by 200 'd' characters, 208 in all.
    fake.AddService("M", name, sc::StateStopped, name + std::string(200, 'd'));
  }
}

TEST_F(ServiceUtilsTest, ListServicesPagesThroughAMachineWhoseServicesDoNotFitOneBuffer) {
  AddManyServices(Fake, 1000);
  TVectorEntryList list;

  EXPECT_TRUE(ListServices("M", sc::TypeWin32, sc::StateAll, list));

  ASSERT_EQ(list.Count(), 1000);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(list.Entries[i].Object->Value, "Service" + std::to_string(i));
  // More than one Enumerate call shows that the listing paged, and the loop above shows that no
  // page lost or repeated an entry.
  EXPECT_GT(Fake.CountCalls("Enumerate"), 1u);
}

TEST_F(ServiceUtilsTest, ListServicesStopsWhenTheResumePositionNeverAdvances) {
  AddManyServices(Fake, 1000);
  // The fake keeps reporting resume position 0. The listing must stop after one call rather than
  // ask for the same page forever.
  Fake.FrozenResumeHandle = 0;
  TVectorEntryList list;

  // Stopping on a stuck resume position still counts as success, with only the first page
  // appended.
  EXPECT_TRUE(ListServices("M", sc::TypeWin32, sc::StateAll, list));

  EXPECT_EQ(Fake.CountCalls("Enumerate"), 1u);
  EXPECT_GT(list.Count(), 0);
  EXPECT_LT(list.Count(), 1000) << "only the first page can be had";
}

TEST_F(ServiceUtilsTest, QueryServiceExePathGivesThePathAsStoredWithQuotesAndArguments) {
  Fake.AddService("", "Svc", sc::StateStopped, "Display", "\"C:\\Program Files\\svc.exe\" -k  netsvcs ");
  // The stored command line comes back verbatim: the quotes, the double space and the trailing
  // space are all kept.
  EXPECT_EQ(QueryServiceExePath("", "Svc"), "\"C:\\Program Files\\svc.exe\" -k  netsvcs ");
  // The size probe comes first, with no buffer.
  std::vector<std::uint32_t> sizes;
  for (const auto& call : Fake.Calls) {
    if (call.Operation == "QueryConfig") sizes.push_back(call.Value);
  }
  // Exactly two QueryConfig calls: the probe, then one read sized from the probe's answer.
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], 0u);
  EXPECT_GT(sizes[1], 0u);
}

TEST_F(ServiceUtilsTest, QueryServiceExePathIsEmptyOnEveryFailure) {
  // Each failure gives "": an unknown machine, an unknown service, an empty name, and a failing
  // config query.
  EXPECT_EQ(PathOf("nowhere", "Svc"), "");
  Fake.AddService("M", "Svc", sc::StateStopped, "Display", "x");
  EXPECT_EQ(PathOf("M", "Other"), "");
  EXPECT_EQ(PathOf("M", ""), "");
  Fake.FailConfigQueries = true;
  EXPECT_EQ(PathOf("M", "Svc"), "");
}

TEST_F(ServiceUtilsTest, ClearListObjectsFreesEveryObjectAndKeepsTheEntries) {
  TVectorEntryList list;
  // Calling it on an empty list must do nothing.
  ClearListObjects(list);  // empty: nothing to do
  list.Append("a", std::make_unique<TString>("A"));
  // A null object is allowed in the list and is skipped.
  list.Append("b", nullptr);
  list.Append("c", std::make_unique<TString>("C"));

  ClearListObjects(list);
  ClearListObjects(list);  // a second pass finds nothing left to free

  ASSERT_EQ(list.Count(), 3);
  // Objects are freed and their slots set to null. The entries and their texts stay in place.
  for (const auto& entry : list.Entries) EXPECT_EQ(entry.Object, nullptr);
  EXPECT_EQ(list.Entries[2].Text, "c");
}

}  // namespace
}  // namespace zelkor
