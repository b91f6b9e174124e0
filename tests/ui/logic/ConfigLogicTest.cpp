// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the main window, its tray and its periodic check, against a fake service manager and a
// view that records what it was asked to show.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "CaseNames.h"
#include "ConfigLogic.h"
#include "LogicTestSupport.h"
#include "MachineBackoff.h"

using namespace zelkor;
using namespace zelkor::testing;

namespace {

using zelkor::testing::PrintTo;
using TRow = TRecordingConfigView::TRow;

std::string FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

class ConfigLogicTest : public ::testing::Test {
 protected:
  ConfigLogicTest() {
    View.Logic = &Logic;
    View.ManagerCallCount = [this] { return Env.Manager.Calls.size(); };
  }

  // The first show, as the message loop does it at start-up, and its queued build.
  void Show() {
    View.ShowMainWindow();
    View.RunQueued();
  }
  // "Configuration", and the build its show queued.
  void Configuration() {
    Logic.N1Click();
    View.RunQueued();
  }
  // Minimized by the user, then brought back with "Configuration".
  void MinimizeAndComeBack() {
    Logic.ApplicationEvents1Minimize();
    Configuration();
  }
  // Adds the picked services the way the dialog hands them over.
  void DialogAdds(std::vector<TWatched> picked) {
    View.Dialog = [picked = std::move(picked)](TServices& services) {
      for (const TWatched& watched : picked) {
        auto record = std::make_unique<TService>();
        record->SetServiceName(watched.Name).SetServiceDescription(watched.Description).SetMachine(watched.Machine);
        services.AddService(std::move(record));
      }
    };
  }
  std::vector<TServiceStatus> TrayPictures() const {
    std::vector<TServiceStatus> pictures;
    for (const auto& item : View.TrayItems) pictures.push_back(item.Picture);
    return pictures;
  }

  TLogicEnvironment Env;
  TRecordingConfigView View;
  TConfigLogic Logic{View};
};

struct TOverallCase {
  const char* Name;
  std::vector<std::uint32_t> States;  // what the manager reports for each watched service
  bool QuestionsRaise;
  std::vector<TServiceStatus> Pictures;
  TServiceStatus Tray;
};

class ConfigFirstShowTest : public ConfigLogicTest, public ::testing::WithParamInterface<TOverallCase> {};

TEST_P(ConfigFirstShowTest, BuildsRowsTrayItemsAndTheOverallPicture) {
  const TOverallCase& given = GetParam();
  std::vector<TWatched> watched;
  std::vector<TRow> expected;
  for (std::size_t index = 0; index < given.States.size(); ++index) {
    const std::string name = "unit" + std::to_string(index) + ".service";
    const std::string machine = index == 0 ? "" : "peer";
    Env.Manager.AddService(machine, name, given.States[index], "display", "/usr/bin/unit" + std::to_string(index));
    watched.push_back({machine, name, "Unit & " + std::to_string(index)});
    expected.push_back({"Unit & " + std::to_string(index), machine, "/usr/bin/unit" + std::to_string(index),
                        given.Pictures[index]});
  }
  Env.WriteWatchedList(watched);
  if (given.QuestionsRaise) Env.Manager.ThrowOnQuery = [] { throw std::runtime_error("exhausted"); };

  Show();

  EXPECT_EQ(View.Rows, expected);
  std::vector<std::string> captions;
  for (const TRow& row : expected) captions.push_back(row.Caption);
  EXPECT_EQ(View.TrayCaptions(), captions);  // the caption as it stands; showing "&" literally is the toolkit's
  EXPECT_EQ(TrayPictures(), given.Pictures);
  EXPECT_EQ(View.TrayPicture, given.Tray);
  // The tooltip's counts come with the picture: unknown states do not count as running.
  const auto running = static_cast<int>(std::count(given.Pictures.begin(), given.Pictures.end(), ssActive));
  EXPECT_EQ(View.TrayCounts, (TStateCounts{running, static_cast<int>(given.Pictures.size())}));
  EXPECT_TRUE(View.Reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFirstShowTest,
    ::testing::Values(TOverallCase{"NoServicesGreen", {}, false, {}, ssActive},
                      TOverallCase{"AllRunningGreen", {4, 4}, false, {ssActive, ssActive}, ssActive},
                      TOverallCase{"NoneRunningRed", {1, 3}, false, {ssStopped, ssStopped}, ssStopped},
                      TOverallCase{"AllUnknownRedNotOrange", {4, 4}, true, {ssUnknown, ssUnknown}, ssStopped},
                      TOverallCase{"MixedOrange", {4, 1, 7}, false, {ssActive, ssStopped, ssStopped}, ssUnknown}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigLogicTest, ShowingAndActivatingHideTheTaskbarButtonOnlyWhenThereIsATray) {
  Show();
  Logic.FormActivate();
  EXPECT_EQ(View.TaskbarHides, 2u);
  View.TrayAvailable = false;
  Logic.FormActivate();
  MinimizeAndComeBack();
  EXPECT_EQ(View.TaskbarHides, 2u);
}

struct TResizeCase {
  const char* Name;
  int OuterWidth;
  int ServiceWidth;  // as the user left it
  int Path;
};

class ConfigResizeTest : public ConfigLogicTest, public ::testing::WithParamInterface<TResizeCase> {};

TEST_P(ConfigResizeTest, ThePathColumnTakesWhatTheOtherColumnsLeave) {
  View.OuterWidth = GetParam().OuterWidth;
  View.Widths[0] = GetParam().ServiceWidth;
  Logic.ListView1Resize();
  EXPECT_EQ(View.Widths[2], GetParam().Path);
  EXPECT_EQ(View.Widths[0], GetParam().ServiceWidth);  // a dragged width counts as it stands
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigResizeTest,
                         ::testing::Values(TResizeCase{"DesignedSize", 659, 200, 359},
                                           TResizeCase{"HundredWider", 759, 200, 459},
                                           TResizeCase{"ServiceDragged50Wider", 759, 250, 409},
                                           TResizeCase{"NarrowerThanTheOthersKeepsTheSmallestWidth", 200, 200, 20}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigLogicTest, RemoveTakesTheSelectedServiceOutOfRowsTrayAndFile) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.AddLocal("b.service", sc::StateStopped);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
  Show();
  View.Selected = 0;
  Logic.mnRemoveClick();
  ASSERT_EQ(View.Rows.size(), 1u);
  EXPECT_EQ(View.Rows[0].Caption, "Beta");
  EXPECT_EQ(View.TrayCaptions(), std::vector<std::string>{"Beta"});
  ASSERT_EQ(TServices().Count(), 1);
  EXPECT_EQ(TServices().Items(0)->ServiceName(), "b.service");
  EXPECT_EQ(View.TrayPicture, ssStopped);
  EXPECT_TRUE(View.Reports.empty());
}

TEST_F(ConfigLogicTest, RemoveWithoutASelectionDoesNothing) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  const std::string before = FileBytes("services.xml");
  View.Current = 0;  // the focus alone chooses nothing
  Logic.tmVerifyTimer();
  Logic.mnRemoveClick();
  EXPECT_EQ(View.Rows.size(), 1u);
  EXPECT_EQ(FileBytes("services.xml"), before);
  EXPECT_TRUE(View.Reports.empty());
}

// A refresh that falls between the user's choice of a row and "Remove" builds the rows anew; the
// service the user chose is the one removed, wherever its row is now, and a service that has gone
// leaves nothing selected.
class ConfigChoiceTest;
struct TChoiceCase {
  const char* Name;
  std::function<void(ConfigChoiceTest&)> Refresh;
  std::optional<int> SelectedAfter;  // the row of "b.service" after the refresh, or none
  std::vector<std::string> LeftAfterRemove;
};

class ConfigChoiceTest : public ConfigLogicTest, public ::testing::WithParamInterface<TChoiceCase> {
 public:
  void Tick() { Logic.tmVerifyTimer(); }
  void TrayClickOnTheFirst() { Logic.TrayServiceClick(View.TrayItems[0].Id); }
  // Adding a service the list holds already moves it to the end: the chosen row moves up.
  void AddTheFirstAgain() {
    DialogAdds({{"", "a.service", "Alpha again"}});
    Logic.mnAddServiceClick();
  }
  // The file rewritten behind the program's back, then the window shown again.
  void ShowAgainWith(std::vector<TWatched> watched) {
    std::filesystem::remove("services.xml");
    Env.WriteWatchedList(watched);
    MinimizeAndComeBack();
  }
};

TEST_P(ConfigChoiceTest, TheChosenServiceIsTheOneRemoved) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.AddLocal("b.service", sc::StateStopped);
  Env.AddLocal("c.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}, {"", "c.service", "Gamma"}});
  Show();
  View.Selected = 1;
  View.Current = 1;
  Env.AdvanceSeconds(30);
  GetParam().Refresh(*this);
  EXPECT_EQ(View.Selected, GetParam().SelectedAfter);
  EXPECT_EQ(View.Current, GetParam().SelectedAfter);
  Logic.mnRemoveClick();
  std::vector<std::string> left;
  for (int index = 0; index < TServices().Count(); ++index) left.push_back(TServices().Items(index)->ServiceName());
  EXPECT_EQ(left, GetParam().LeftAfterRemove);
  EXPECT_TRUE(View.Reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigChoiceTest,
    ::testing::Values(
        TChoiceCase{"PeriodicCheck", [](ConfigChoiceTest& test) { test.Tick(); }, 1, {"a.service", "c.service"}},
        TChoiceCase{"TrayClickOnAnotherService", [](ConfigChoiceTest& test) { test.TrayClickOnTheFirst(); }, 1,
                    {"a.service", "c.service"}},
        TChoiceCase{"ShowOfAFileWithTheServiceElsewhere",
                    [](ConfigChoiceTest& test) {
                      test.ShowAgainWith({{"", "c.service", "Gamma"}, {"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
                    },
                    2, {"c.service", "a.service"}},
        TChoiceCase{"ShowOfAFileWithoutTheService",
                    [](ConfigChoiceTest& test) { test.ShowAgainWith({{"", "a.service", "Alpha"}, {"", "c.service", "Gamma"}}); },
                    std::nullopt, {"a.service", "c.service"}},
        TChoiceCase{"AddThroughTheDialogMovesTheRow", [](ConfigChoiceTest& test) { test.AddTheFirstAgain(); }, 0,
                    {"c.service", "a.service"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigLogicTest, ARemoveThatCannotWriteIsReportedAndKeepsTheService) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  std::filesystem::remove("services.xml");
  std::filesystem::create_directory("services.xml");  // no file can be written under this name, not even by root
  View.Selected = 0;
  Logic.mnRemoveClick();
  ASSERT_EQ(View.Reports.size(), 1u);
  EXPECT_EQ(View.Reports[0].rfind("Cannot create file ", 0), 0u) << View.Reports[0];
  EXPECT_EQ(View.Reports[0].back(), '.');
  EXPECT_EQ(View.TrayCaptions(), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(View.Rows.size(), 1u);
}

TEST_F(ConfigLogicTest, AddThroughTheDialogThenRebuildsRowsAndTray) {
  Env.AddLocal("b.service", sc::StateStopped, "/usr/bin/b");
  Show();
  DialogAdds({{"", "b.service", "Beta"}});
  Logic.mnAddServiceClick();
  EXPECT_EQ(View.Rows, (std::vector<TRow>{{"Beta", "", "/usr/bin/b", ssStopped}}));
  EXPECT_EQ(View.TrayCaptions(), std::vector<std::string>{"Beta"});
  EXPECT_EQ(View.TrayPicture, ssStopped);
  EXPECT_EQ(TServices().Count(), 1);
  EXPECT_TRUE(View.Reports.empty());
}

TEST_F(ConfigLogicTest, AnAddThatCannotWriteIsReportedAndRowsFollowTheCollection) {
  Env.AddLocal("a.service", sc::StateRunning, "/usr/bin/a");
  Show();
  std::filesystem::create_directory("services.xml");
  DialogAdds({{"", "a.service", "Alpha"}});
  Logic.mnAddServiceClick();
  EXPECT_EQ(View.Reports.size(), 1u);
  // The collection took the record before the write failed; rows and tray show it, not a stale list.
  EXPECT_EQ(Logic.Services()->Count(), 1);
  EXPECT_EQ(View.TrayCaptions(), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(View.Rows.size(), 1u);
}

TEST_F(ConfigLogicTest, AnAddThatReplacedARecordBeforeFailingLeavesNoItemStandingForIt) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Old name"}});
  Show();
  std::filesystem::remove("services.xml");
  std::filesystem::create_directory("services.xml");
  DialogAdds({{"", "a.service", "New name"}});  // replaces, and frees, the record on show
  Logic.mnAddServiceClick();
  EXPECT_EQ(View.Reports.size(), 1u);
  ASSERT_EQ(View.TrayItems.size(), 1u);
  EXPECT_EQ(Logic.TrayItemService(View.TrayItems[0].Id), Logic.Services()->Items(0));
  EXPECT_EQ(View.TrayCaptions(), std::vector<std::string>{"New name"});
  View.Selected = 0;
  EXPECT_EQ(Logic.RowService(0), Logic.Services()->Items(0));
}

TEST_F(ConfigLogicTest, MinimizingWhileTheDialogIsOpenKeepsTheWindowAndItsCollection) {
  Show();
  const TServices* shown = Logic.Services();
  View.Dialog = [this](TServices&) { Logic.ApplicationEvents1Minimize(); };
  Logic.mnAddServiceClick();
  EXPECT_FALSE(View.Hidden);
  EXPECT_EQ(Logic.Services(), shown);
  Logic.ApplicationEvents1Minimize();  // once the dialog has gone, minimize hides again
  EXPECT_TRUE(View.Hidden);
}

struct TClickCase {
  const char* Name;
  std::uint32_t ManagerState;  // 0: the state question raises
  const char* Request;
  TServiceStatus PictureAfter;
};

class ConfigTrayClickTest : public ConfigLogicTest, public ::testing::WithParamInterface<TClickCase> {};

TEST_P(ConfigTrayClickTest, StopsARunningServiceStartsAStoppedOneAndLeavesAnUnknownOne) {
  const TClickCase& given = GetParam();
  Env.AddLocal("a.service", given.ManagerState == 0 ? sc::StateRunning : given.ManagerState);
  Env.AddLocal("b.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
  if (given.ManagerState == 0) Env.Manager.ThrowOnQuery = [] { throw std::runtime_error("exhausted"); };
  Show();
  Env.Manager.ThrowOnQuery = nullptr;
  Env.Manager.Calls.clear();
  const TServiceStatus otherPicture = View.TrayItems[1].Picture;

  Logic.TrayServiceClick(View.TrayItems[0].Id);

  const std::string request = given.Request;
  EXPECT_EQ(Env.Manager.CountCalls("Start"), request == "Start" ? 1u : 0u);
  EXPECT_EQ(Env.Manager.CountCalls("Control"), request == "Control" ? 1u : 0u);
  EXPECT_EQ(View.TrayItems[0].Picture, given.PictureAfter);
  EXPECT_EQ(View.TrayItems[1].Picture, otherPicture);  // until the next rebuild
  EXPECT_EQ(View.Rows[0].Picture, given.PictureAfter);  // the rows were rebuilt
  if (request.empty()) {
    EXPECT_EQ(Env.StateQuestions(), 0u);  // the unknown state comes from the cache
  }
  EXPECT_TRUE(View.Reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigTrayClickTest,
                         ::testing::Values(TClickCase{"RunningStops", sc::StateRunning, "Control", ssStopped},
                                           TClickCase{"StoppedStarts", sc::StateStopped, "Start", ssStopped},
                                           TClickCase{"UnknownNeither", 0, "", ssUnknown}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigLogicTest, AClickOnAnItemOfAMenuRebuiltSinceActsOnNothing) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  const TTrayItemId discarded = View.TrayItems[0].Id;
  Logic.tmVerifyTimer();
  Env.Manager.Calls.clear();
  Logic.TrayServiceClick(discarded);
  EXPECT_TRUE(Env.Manager.Calls.empty());
  EXPECT_TRUE(View.Reports.empty());
}

TEST_F(ConfigLogicTest, ATickRebuildsTheMenuFirstSoTheListReadsCachedStates) {
  std::vector<TWatched> watched;
  for (int index = 0; index < 20; ++index) {
    const std::string name = "s" + std::to_string(index) + ".service";
    Env.AddLocal(name, index % 2 == 0 ? sc::StateRunning : sc::StateStopped, "/bin/" + name);
    watched.push_back({"", name, name});
  }
  Env.WriteWatchedList(watched);
  Show();
  const TTrayItemId firstBefore = View.TrayItems[0].Id;

  Env.AdvanceSeconds(30);
  Env.Manager.Calls.clear();
  Logic.tmVerifyTimer();

  // One state question per stale record, one path question per row, and every state question comes
  // before the first path question.
  EXPECT_EQ(Env.StateQuestions(), 20u);
  EXPECT_EQ(Env.PathQuestions(), 20u);
  const auto& calls = Env.Manager.Calls;
  const auto firstPath = std::find_if(calls.begin(), calls.end(), [](const TRecordedCall& call) {
    return call.Operation == "OpenService" && call.Value == sc::ServiceQueryConfig;
  });
  EXPECT_TRUE(std::none_of(firstPath, calls.end(), [](const TRecordedCall& call) { return call.Operation == "QueryStatus"; }));
  ASSERT_EQ(View.TrayItems.size(), 20u);
  EXPECT_NE(View.TrayItems[0].Id, firstBefore);

  // Within 30 seconds nothing is asked but the paths.
  Env.AdvanceSeconds(29);
  Env.Manager.Calls.clear();
  Logic.tmVerifyTimer();
  EXPECT_EQ(Env.StateQuestions(), 0u);
  EXPECT_EQ(Env.PathQuestions(), 20u);
}

// The timer fires exactly every 30 seconds, while every answer takes the manager a few milliseconds:
// each tick still asks every state once, because the answers are stamped with the moment their
// refresh began, and the tick restarts the timer just after that moment.
TEST_F(ConfigLogicTest, EveryTickAsksEveryStateOnceHoweverLongTheManagerTakes) {
  std::vector<TWatched> watched;
  for (const std::string machine : {"", "far"}) {
    for (int index = 0; index < 3; ++index) {
      const std::string name = "s" + std::to_string(index) + ".service";
      Env.Manager.AddService(machine, name, sc::StateRunning, name, "/bin/" + name);
      watched.push_back({machine, name, machine + name});
    }
  }
  Env.WriteWatchedList(watched);
  const TDateTime start = Env.Now;
  Env.Manager.OnEveryCall = [this] { Env.AdvanceSeconds(0.004); };
  Show();
  EXPECT_EQ(Env.StateQuestions(), 6u);
  for (int tick = 1; tick <= 3; ++tick) {
    Env.Now = start + tick * 30 / 86400.0;
    Env.Manager.Calls.clear();
    const std::size_t restartsBefore = View.TimerRestarts;
    Logic.tmVerifyTimer();
    EXPECT_EQ(Env.StateQuestions(), 6u) << "tick at " << tick * 30 << " s";
    EXPECT_EQ(View.TimerRestarts, restartsBefore + 1);
  }
  // Short of 30 seconds after the last tick began, nothing is due.
  Env.Now = start + 119.5 / 86400.0;
  Env.Manager.Calls.clear();
  Logic.tmVerifyTimer();
  EXPECT_EQ(Env.StateQuestions(), 0u);
  EXPECT_TRUE(View.Reports.empty());
}

// Every kind of refresh asks each machine once, in one batch: the stale states and every path. The
// states read fresh are not asked again; the paths are read anew every time.
enum class TRefreshKind { Tick, SecondShow, RebuildAfterAdd };

// A refresh of one kind through the rules, as the user or the timer makes it.
class ConfigRefreshTest : public ConfigLogicTest {
 protected:
  void RunRefresh(TRefreshKind kind) {
    switch (kind) {
      case TRefreshKind::Tick:
        Logic.tmVerifyTimer();
        break;
      case TRefreshKind::SecondShow:
        MinimizeAndComeBack();
        break;
      case TRefreshKind::RebuildAfterAdd:
        DialogAdds({});
        Logic.mnAddServiceClick();
        break;
    }
  }
};

struct TGatherCase {
  const char* Name;
  TRefreshKind Refresh;
  double SecondsBefore;           // time that passes before the refresh
  std::size_t StatesAskedInBatch;  // of the three services on each machine
};

class ConfigGatherTest : public ConfigRefreshTest, public ::testing::WithParamInterface<TGatherCase> {};

TEST_P(ConfigGatherTest, EachMachineIsAskedOnceForItsStaleStatesAndEveryPath) {
  const TGatherCase& given = GetParam();
  std::vector<TWatched> watched;
  for (const std::string machine : {"", "far"}) {
    for (int index = 0; index < 3; ++index) {
      const std::string name = "s" + std::to_string(index) + ".service";
      Env.Manager.AddService(machine, name, index == 0 ? sc::StateRunning : sc::StateStopped, name, "/bin/" + machine + name);
      watched.push_back({machine, name, machine + name});
    }
  }
  Env.WriteWatchedList(watched);
  Show();
  Env.AdvanceSeconds(given.SecondsBefore);
  Env.Manager.Calls.clear();
  Env.Manager.ReadingRequests.clear();

  RunRefresh(given.Refresh);

  // The batches come first, the local machine's and the far one's, and nothing is asked after them.
  ASSERT_EQ(Env.Manager.ReadingRequests.size(), 2u);
  EXPECT_EQ(Env.Manager.CountCalls("OpenManager"), 2u);
  for (const TReadingRequest& request : Env.Manager.ReadingRequests) {
    EXPECT_EQ(request.StateNames.size(), given.StatesAskedInBatch);
    EXPECT_EQ(request.PathNames, (std::vector<std::string>{"s0.service", "s1.service", "s2.service"}));
  }
  EXPECT_EQ(Env.StateQuestions(), 2 * given.StatesAskedInBatch);
  EXPECT_EQ(Env.PathQuestions(), 6u);
  ASSERT_EQ(View.Rows.size(), 6u);
  EXPECT_EQ(View.Rows[4], (TRow{"fars1.service", "far", "/bin/fars1.service", ssStopped}));
  EXPECT_EQ(TrayPictures(), (std::vector<TServiceStatus>{ssActive, ssStopped, ssStopped, ssActive, ssStopped, ssStopped}));
  EXPECT_EQ(View.TrayPicture, ssUnknown);
  EXPECT_TRUE(View.Reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigGatherTest,
    ::testing::Values(TGatherCase{"TickWithStaleStates", TRefreshKind::Tick, 30, 3},
                      TGatherCase{"TickWithFreshStates", TRefreshKind::Tick, 29, 0},
                      TGatherCase{"SecondShow", TRefreshKind::SecondShow, 0, 3},
                      TGatherCase{"RebuildAfterAdd", TRefreshKind::RebuildAfterAdd, 45, 3}),
    [](const auto& info) { return std::string(info.param.Name); });

// The desktop notification: the refresh's changes since the refresh before, over every kind of
// refresh after the first show.
using TNotification = TRecordingConfigView::TNotification;

struct TNoticeCase {
  const char* Name;
  TRefreshKind Refresh;
};

class ConfigNoticeTest : public ConfigRefreshTest, public ::testing::WithParamInterface<TNoticeCase> {};

TEST_P(ConfigNoticeTest, AServiceStoppedBehindTheProgramsBackIsToldOnceAtTheNextRefresh) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.AddLocal("b.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
  Show();
  EXPECT_TRUE(View.Notifications.empty());  // the first show only records

  Env.Manager.Machines[""].Services["a.service"].State = sc::StateStopped;
  Env.AdvanceSeconds(30);
  RunRefresh(GetParam().Refresh);
  // The picture is the overall state after the refresh: one running, one not.
  EXPECT_EQ(View.Notifications, (std::vector<TNotification>{{"Zelkor Service Monitor", "Alpha stopped", ssUnknown}}));

  Env.AdvanceSeconds(30);
  Logic.tmVerifyTimer();
  EXPECT_EQ(View.Notifications.size(), 1u);

  Env.Manager.Machines[""].Services["a.service"].State = sc::StateRunning;
  Env.AdvanceSeconds(30);
  Logic.tmVerifyTimer();
  ASSERT_EQ(View.Notifications.size(), 2u);
  EXPECT_EQ(View.Notifications[1], (TNotification{"Zelkor Service Monitor", "Alpha is running again", ssActive}));
  EXPECT_TRUE(View.Reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigNoticeTest,
                         ::testing::Values(TNoticeCase{"Tick", TRefreshKind::Tick},
                                           TNoticeCase{"SecondShow", TRefreshKind::SecondShow},
                                           TNoticeCase{"RebuildAfterAdd", TRefreshKind::RebuildAfterAdd}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigLogicTest, AStopOrStartAskedFromTheTrayMenuIsNotToldButAnotherChangeInTheSameRefreshIs) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.AddLocal("b.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
  Show();
  Env.Manager.Machines[""].Services["b.service"].State = sc::StateStopped;
  Env.AdvanceSeconds(30);

  Logic.TrayServiceClick(View.TrayItems[0].Id);  // stops Alpha
  EXPECT_EQ(View.Notifications, (std::vector<TNotification>{{"Zelkor Service Monitor", "Beta stopped", ssStopped}}));

  // A start reads "starting" (stopped) at first; its running, seen at a later tick, is the user's too.
  Env.Manager.Machines[""].Services["a.service"].State = sc::StateStopped;
  Logic.tmVerifyTimer();
  Logic.TrayServiceClick(View.TrayItems[0].Id);
  EXPECT_EQ(Env.Manager.Machines[""].Services["a.service"].State, sc::StateStartPending);
  Env.Manager.Machines[""].Services["a.service"].State = sc::StateRunning;
  Env.AdvanceSeconds(30);
  Logic.tmVerifyTimer();
  EXPECT_EQ(View.Notifications.size(), 1u);
  EXPECT_EQ(View.TrayPicture, ssUnknown);
  EXPECT_TRUE(View.Reports.empty());
}

TEST_F(ConfigLogicTest, AMachineGoingOutOfReachIsToldOnceWhenItsPauseBeginsAndItsServicesChangesOnceReadAgain) {
  std::chrono::steady_clock::time_point now{};
  TMachineBackoff backoff([&now] { return now; });
  const TScopedMachineBackoff backoffScope(backoff);
  Env.AddLocal("a.service", sc::StateRunning);
  Env.Manager.AddService("far", "x.service", sc::StateRunning);
  Env.Manager.AddService("far", "y.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"far", "x.service", "X"}, {"far", "y.service", "Y"}});
  Show();

  const auto tickAfter = [&](int seconds) {
    now += std::chrono::seconds(seconds);
    Env.AdvanceSeconds(seconds);
    Logic.tmVerifyTimer();
  };
  Env.Manager.Machines["far"].GrantedManagerAccess = 0;
  tickAfter(30);
  EXPECT_EQ(View.Notifications, (std::vector<TNotification>{{"Zelkor Service Monitor", "far cannot be reached", ssUnknown}}));
  // Its pause grows while it stays out of reach; nothing more is told.
  tickAfter(30);
  tickAfter(30);
  EXPECT_EQ(View.Notifications.size(), 1u);

  // Back: what it could not tell meanwhile was no stop. X ran all along; Y stopped.
  Env.Manager.Machines["far"].GrantedManagerAccess = sc::ManagerAllAccess;
  Env.Manager.Machines["far"].Services["y.service"].State = sc::StateStopped;
  tickAfter(60);
  ASSERT_EQ(View.Notifications.size(), 2u);
  EXPECT_EQ(View.Notifications[1], (TNotification{"Zelkor Service Monitor", "Y on far stopped", ssUnknown}));
}

TEST_F(ConfigLogicTest, AClicksOwnReadingIsAskedAfterItsRequestInTheListsBatch) {
  Env.AddLocal("a.service", sc::StateRunning, "/bin/a");
  Env.AddLocal("b.service", sc::StateRunning, "/bin/b");
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
  Show();
  Env.AdvanceSeconds(10);
  Env.Manager.Calls.clear();
  Env.Manager.ReadingRequests.clear();

  Logic.TrayServiceClick(View.TrayItems[0].Id);

  // The stop checks the state and asks for the stop; then one batch asks the clicked service's state
  // afresh (the other one's is still fresh) and both paths, and nothing is asked after it.
  const auto& calls = Env.Manager.Calls;
  const auto stop = std::find_if(calls.begin(), calls.end(), [](const TRecordedCall& call) { return call.Operation == "Control"; });
  const auto batch = std::find_if(calls.begin(), calls.end(), [](const TRecordedCall& call) { return call.Operation == "BeginReadings"; });
  ASSERT_NE(stop, calls.end());
  ASSERT_NE(batch, calls.end());
  EXPECT_LT(stop, batch);
  EXPECT_EQ(std::count_if(batch, calls.end(), [](const TRecordedCall& call) { return call.Operation == "QueryStatus"; }), 1);
  ASSERT_EQ(Env.Manager.ReadingRequests.size(), 1u);
  EXPECT_EQ(Env.Manager.ReadingRequests[0].StateNames, std::vector<std::string>{"a.service"});
  EXPECT_EQ(Env.Manager.ReadingRequests[0].PathNames, (std::vector<std::string>{"a.service", "b.service"}));
  EXPECT_EQ(View.TrayItems[0].Picture, ssStopped);
  EXPECT_EQ(View.Rows[0], (TRow{"Alpha", "", "/bin/a", ssStopped}));
  EXPECT_EQ(View.Rows[1], (TRow{"Beta", "", "/bin/b", ssActive}));
}

TEST_F(ConfigLogicTest, AMachineThatCannotBeReachedCostsOneAttemptPerRefreshAndItsServicesReadStopped) {
  Env.AddLocal("a.service", sc::StateRunning, "/bin/a");
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"gone", "x.service", "X"}, {"gone", "y.service", "Y"}});
  Show();
  EXPECT_EQ(Env.Manager.CountCalls("OpenManager"), 2u);  // the local machine and one attempt at "gone"
  EXPECT_EQ(View.Rows[1], (TRow{"X", "gone", "", ssStopped}));
  EXPECT_EQ(View.Rows[2], (TRow{"Y", "gone", "", ssStopped}));

  // While its pause lasts the machine is not tried at all; the local one still is.
  Env.AdvanceSeconds(30);
  Env.Manager.Calls.clear();
  Logic.tmVerifyTimer();
  EXPECT_EQ(Env.Manager.CountCalls("OpenManager"), 1u);
  EXPECT_EQ(TrayPictures(), (std::vector<TServiceStatus>{ssActive, ssStopped, ssStopped}));
}

TEST_F(ConfigLogicTest, ATickWhileTheTrayMenuIsOpenWaitsUntilItClosesAndTheClickComesFirst) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  Logic.TrayMenuOpened();
  const TTrayItemId open = View.TrayItems[0].Id;
  Logic.tmVerifyTimer();
  EXPECT_EQ(View.TrayItems[0].Id, open);  // the menu under the pointer stays as it is

  // The click closes the menu and acts on the item it was made on; the held tick follows once.
  Logic.TrayMenuClosed();
  Logic.TrayServiceClick(open);
  EXPECT_EQ(Env.Manager.CountCalls("Control"), 1u);
  EXPECT_EQ(View.QueuedTicks, 1u);
  Logic.TrayMenuTick();
  EXPECT_NE(View.TrayItems[0].Id, open);

  // A menu closed without a tick falling due queues none.
  Logic.TrayMenuOpened();
  Logic.TrayMenuClosed();
  EXPECT_EQ(View.QueuedTicks, 1u);
}

TEST_F(ConfigLogicTest, ATrayHostThatNeverReportsItsMenuClosedHoldsBackOnlyAFewTicks) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  Logic.TrayMenuOpened();
  const TTrayItemId open = View.TrayItems[0].Id;
  for (int tick = 0; tick < TConfigLogic::MaxHeldTicks; ++tick) Logic.tmVerifyTimer();
  EXPECT_EQ(View.TrayItems[0].Id, open);

  // The next tick runs, and from then on the menu counts as closed.
  Logic.tmVerifyTimer();
  const TTrayItemId rebuilt = View.TrayItems[0].Id;
  EXPECT_NE(rebuilt, open);
  Logic.tmVerifyTimer();
  EXPECT_NE(View.TrayItems[0].Id, rebuilt);
  // A click on the stale menu, should the host still send one, acts on nothing; a late close
  // queues no tick.
  Env.Manager.Calls.clear();
  Logic.TrayServiceClick(open);
  EXPECT_TRUE(Env.Manager.Calls.empty());
  Logic.TrayMenuClosed();
  EXPECT_EQ(View.QueuedTicks, 0u);

  // Every opening starts the count afresh.
  Logic.TrayMenuOpened();
  Logic.tmVerifyTimer();
  Logic.TrayMenuClosed();
  EXPECT_EQ(View.QueuedTicks, 1u);
  Logic.TrayMenuOpened();
  const TTrayItemId reopened = View.TrayItems[0].Id;
  for (int tick = 0; tick < TConfigLogic::MaxHeldTicks; ++tick) Logic.tmVerifyTimer();
  EXPECT_EQ(View.TrayItems[0].Id, reopened);
  EXPECT_TRUE(View.Reports.empty());
}

// Xfce's panel never says that its menu was dismissed: the held tick must not wait for the next
// one, 30 seconds on, and a whole refresh be lost.
TEST_F(ConfigLogicTest, AHeldTickRunsAtItsDeadlineWhenNoCloseOrClickCame) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  Logic.TrayMenuOpened();
  const TTrayItemId open = View.TrayItems[0].Id;
  Logic.tmVerifyTimer();
  ASSERT_EQ(View.HeldTickDeadlines.size(), 1u);
  EXPECT_EQ(View.HeldTickDeadlines[0].first, TConfigLogic::HeldTickDeadlineMs);
  EXPECT_EQ(TConfigLogic::HeldTickDeadlineMs, 5000);
  EXPECT_EQ(View.TrayItems[0].Id, open);

  Logic.HeldTickDeadline(View.HeldTickDeadlines[0].second);
  const TTrayItemId rebuilt = View.TrayItems[0].Id;
  EXPECT_NE(rebuilt, open);
  // The menu counts as closed: a late click acts on nothing, the next tick is not held.
  Env.Manager.Calls.clear();
  Logic.TrayServiceClick(open);
  EXPECT_TRUE(Env.Manager.Calls.empty());
  Logic.tmVerifyTimer();
  EXPECT_NE(View.TrayItems[0].Id, rebuilt);
  EXPECT_EQ(View.HeldTickDeadlines.size(), 1u);
  EXPECT_EQ(View.QueuedTicks, 0u);
  EXPECT_TRUE(View.Reports.empty());
}

TEST_F(ConfigLogicTest, AHeldTicksDeadlineDoesNothingOnceTheMenuClosedOrALaterTickIsHeld) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  // Closed in time: the tick is queued by the close and runs once, not again at the deadline.
  Logic.TrayMenuOpened();
  Logic.tmVerifyTimer();
  Logic.TrayMenuClosed();
  EXPECT_EQ(View.QueuedTicks, 1u);
  Logic.TrayMenuTick();
  const TTrayItemId afterClose = View.TrayItems[0].Id;
  Logic.HeldTickDeadline(View.HeldTickDeadlines.at(0).second);
  EXPECT_EQ(View.TrayItems[0].Id, afterClose);

  // Opened again and a new tick held: the first hold's deadline is stale and leaves the menu alone.
  Logic.TrayMenuOpened();
  Logic.tmVerifyTimer();
  ASSERT_EQ(View.HeldTickDeadlines.size(), 2u);
  EXPECT_NE(View.HeldTickDeadlines[1].second, View.HeldTickDeadlines[0].second);
  Logic.HeldTickDeadline(View.HeldTickDeadlines[0].second);
  EXPECT_EQ(View.TrayItems[0].Id, afterClose);
  Logic.HeldTickDeadline(View.HeldTickDeadlines[1].second);
  EXPECT_NE(View.TrayItems[0].Id, afterClose);
  EXPECT_TRUE(View.Reports.empty());
}

// A menu of the program's own always reports its closing; rebuilding it while it is still open under
// the pointer would swap the items the user is choosing from.
TEST_F(ConfigLogicTest, NoDeadlineIsAskedWhereTheMenuAlwaysReportsItsClosing) {
  View.MenuCloseAlwaysReported = true;
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  Logic.TrayMenuOpened();
  Logic.tmVerifyTimer();
  EXPECT_TRUE(View.HeldTickDeadlines.empty());
  Logic.TrayMenuClosed();
  EXPECT_EQ(View.QueuedTicks, 1u);
}

TEST_F(ConfigLogicTest, AClickClosesTheMenuEvenWhenTheTrayHostNeverSaysSo) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  // A StatusNotifier host: the menu opens, a tick falls due, the click comes, no close is reported.
  Logic.TrayMenuOpened();
  const TTrayItemId open = View.TrayItems[0].Id;
  Logic.tmVerifyTimer();
  Logic.TrayServiceClick(open);
  EXPECT_EQ(Env.Manager.CountCalls("Control"), 1u);
  EXPECT_EQ(View.QueuedTicks, 1u);
  Logic.TrayMenuClosed();  // a host that reports it after all queues nothing more
  EXPECT_EQ(View.QueuedTicks, 1u);
  Logic.TrayMenuTick();
  EXPECT_NE(View.TrayItems[0].Id, open);

  // "Configuration" closes it the same way.
  Logic.TrayMenuOpened();
  Logic.tmVerifyTimer();
  Configuration();
  EXPECT_EQ(View.QueuedTicks, 2u);
  Logic.tmVerifyTimer();
  EXPECT_EQ(View.QueuedTicks, 2u);  // not held: the menu counts as closed
  EXPECT_TRUE(View.Reports.empty());
}

TEST_F(ConfigLogicTest, TheShowQueuesItsBuildSoTheWindowAndTrayAppearBeforeAnyManagerIsAsked) {
  Env.AddLocal("a.service", sc::StateRunning, "/usr/bin/a");
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  View.ShowMainWindow();
  EXPECT_FALSE(View.Hidden);
  EXPECT_EQ(View.QueuedShowRefreshes, 1u);
  EXPECT_TRUE(Env.Manager.Calls.empty());
  EXPECT_EQ(Logic.Services(), nullptr);

  // A tick and a stray click before the build are harmless; activating queues no second build.
  Logic.tmVerifyTimer();
  Logic.TrayServiceClick(1);
  Logic.FormActivate();
  EXPECT_TRUE(Env.Manager.Calls.empty());
  EXPECT_EQ(View.QueuedShowRefreshes, 1u);
  EXPECT_TRUE(View.Reports.empty());

  View.RunQueued();
  EXPECT_EQ(View.Rows, (std::vector<TRow>{{"Alpha", "", "/usr/bin/a", ssActive}}));
  EXPECT_EQ(View.TrayCaptions(), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(View.TrayPicture, ssActive);
  // A build delivered twice runs once.
  Env.Manager.Calls.clear();
  Logic.ShowRefresh();
  EXPECT_TRUE(Env.Manager.Calls.empty());
}

TEST_F(ConfigLogicTest, AnAddBeforeTheShowsBuildRanActsOnTheCollectionTheShowReads) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.AddLocal("b.service", sc::StateStopped);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  View.ShowMainWindow();
  DialogAdds({{"", "b.service", "Beta"}});
  Logic.mnAddServiceClick();
  EXPECT_EQ(View.TrayCaptions(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(TServices().Count(), 2);  // the file's record was kept
  const TServices* built = Logic.Services();
  View.RunQueued();
  EXPECT_EQ(Logic.Services(), built);  // already done
  EXPECT_TRUE(View.Reports.empty());
}

TEST_F(ConfigLogicTest, UntilALaterShowsBuildRunsTheItemsOnShowStillActOnLiveRecords) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  const TTrayItemId before = View.TrayItems[0].Id;
  Logic.ApplicationEvents1Minimize();
  Logic.N1Click();  // its build is still queued
  Logic.TrayServiceClick(before);
  EXPECT_EQ(Env.Manager.CountCalls("Control"), 1u);
  View.RunQueued();
  ASSERT_EQ(View.TrayItems.size(), 1u);
  EXPECT_EQ(Logic.TrayItemService(before), nullptr);
  EXPECT_EQ(Logic.TrayItemService(View.TrayItems[0].Id), Logic.Services()->Items(0));
  EXPECT_EQ(Logic.RowService(0), Logic.Services()->Items(0));
}

TEST_F(ConfigLogicTest, TheWaitShowsWheneverAManagerIsAskedAndEndsOnEveryPath) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.AddLocal("b.service", sc::StateStopped);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
  Show();
  Env.AdvanceSeconds(30);
  Logic.tmVerifyTimer();
  Logic.TrayServiceClick(View.TrayItems[0].Id);
  std::size_t depthInDialog = 99;
  View.Dialog = [&](TServices&) { depthInDialog = View.WaitDepth; };
  Logic.mnAddServiceClick();
  EXPECT_EQ(depthInDialog, 0u);  // the dialog is the user's, not a wait
  MinimizeAndComeBack();
  // A remove that fails to write still ends its wait.
  std::filesystem::remove("services.xml");
  std::filesystem::create_directory("services.xml");
  View.Selected = 0;
  Logic.mnRemoveClick();
  EXPECT_EQ(View.Reports.size(), 1u);
  Env.Manager.ThrowOnQuery = [] { throw std::runtime_error("exhausted"); };
  Env.AdvanceSeconds(30);
  Logic.tmVerifyTimer();

  EXPECT_GT(Env.Manager.Calls.size(), 0u);
  EXPECT_EQ(View.UnwaitedCalls(), 0u);
  EXPECT_EQ(View.WaitDepth, 0u);
}

struct TTrayChangeCase {
  const char* Name;
  bool HiddenInTray;  // the window had been minimized into the tray when the tray went
  bool ShownMinimized;
};

class ConfigTrayGoneTest : public ConfigLogicTest, public ::testing::WithParamInterface<TTrayChangeCase> {};

TEST_P(ConfigTrayGoneTest, TheWindowGetsItsTaskbarButtonAndStaysReachable) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  if (GetParam().HiddenInTray) Logic.ApplicationEvents1Minimize();
  const std::size_t hides = View.TaskbarHides;
  View.TrayAvailable = false;
  Logic.NotificationAreaChanged(false);
  View.RunQueued();
  EXPECT_EQ(View.TaskbarShows, 1u);
  EXPECT_EQ(View.TaskbarHides, hides);
  EXPECT_FALSE(View.Hidden);
  EXPECT_EQ(View.Minimized, GetParam().ShownMinimized);
  EXPECT_EQ(View.TrayCaptions(), std::vector<std::string>{"Alpha"});
  // Without a tray a minimize stays an ordinary one.
  Logic.ApplicationEvents1Minimize();
  EXPECT_FALSE(View.Hidden);

  // The tray is back: off the taskbar again, and a minimize hides into it.
  View.TrayAvailable = true;
  Logic.NotificationAreaChanged(true);
  EXPECT_EQ(View.TaskbarHides, hides + 1);
  Logic.ApplicationEvents1Minimize();
  EXPECT_TRUE(View.Hidden);
  // A tray that goes while the window is shown again does not show it a second time.
  Configuration();
  View.TrayAvailable = false;
  Logic.NotificationAreaChanged(false);
  EXPECT_FALSE(View.Minimized);
  EXPECT_TRUE(View.Reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigTrayGoneTest,
                         ::testing::Values(TTrayChangeCase{"WhileShown", false, false},
                                           TTrayChangeCase{"WhileHiddenInIt", true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigLogicTest, ASecondShowRereadsTheFileAndAsksEveryStateAgain) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.AddLocal("b.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
  Env.Manager.Calls.clear();

  Logic.ApplicationEvents1Minimize();
  EXPECT_TRUE(View.Hidden);
  EXPECT_TRUE(View.Minimized);
  EXPECT_EQ(View.TrayCaptions(), std::vector<std::string>{"Alpha"});  // hidden: nothing read yet
  Configuration();

  EXPECT_FALSE(View.Hidden);
  EXPECT_FALSE(View.Minimized);
  EXPECT_EQ(View.BroughtToFront, 1u);
  EXPECT_EQ(View.TrayCaptions(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(Env.StateQuestions(), 2u);  // no cache carried over, though no time went by
  EXPECT_EQ(Env.PathQuestions(), 2u);
}

TEST_F(ConfigLogicTest, ConfigurationWhileShownOnlyBringsTheWindowToTheFront) {
  Env.WriteWatchedList({});
  Show();
  const TServices* shown = Logic.Services();
  Configuration();
  EXPECT_EQ(Logic.Services(), shown);
  EXPECT_EQ(View.BroughtToFront, 1u);
}

TEST_F(ConfigLogicTest, WithoutANotificationAreaMinimizeLeavesAnOrdinaryWindow) {
  View.TrayAvailable = false;
  Show();
  Logic.ApplicationEvents1Minimize();
  EXPECT_FALSE(View.Hidden);
}

TEST_F(ConfigLogicTest, AnUnreadableFileAtTheFirstShowLeavesEverythingEmptyAndIsNeverOverwritten) {
  Env.AddLocal("a.service", sc::StateRunning);
  WriteBytes("services.xml", "not a data packet");
  Show();
  const std::vector<std::string> loadReports = View.TakeReports();
  ASSERT_EQ(loadReports.size(), 1u);
  EXPECT_FALSE(View.Hidden);
  EXPECT_TRUE(View.Rows.empty());
  EXPECT_TRUE(View.TrayItems.empty());
  EXPECT_EQ(View.TrayPicture, ssUnknown);

  // Add and remove repeat the load error instead of acting; a tick has nothing to show.
  Logic.mnAddServiceClick();
  EXPECT_FALSE(View.DialogWasOpen);
  View.Selected = 0;
  Logic.mnRemoveClick();
  Logic.tmVerifyTimer();
  EXPECT_EQ(View.TakeReports(), (std::vector<std::string>{loadReports[0], loadReports[0]}));
  EXPECT_EQ(FileBytes("services.xml"), "not a data packet");
  EXPECT_EQ(View.TrayPicture, ssUnknown);

  // The next show tries the file again.
  std::filesystem::remove("services.xml");
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  MinimizeAndComeBack();
  EXPECT_EQ(View.TrayCaptions(), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(View.TrayPicture, ssActive);
  EXPECT_TRUE(View.Reports.empty());
}

TEST_F(ConfigLogicTest, ALaterShowThatCannotReadTheFileKeepsTheCollectionOnShow) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}});
  Show();
  const TServices* shown = Logic.Services();
  WriteBytes("services.xml", "not a data packet");
  MinimizeAndComeBack();
  EXPECT_EQ(View.TakeReports().size(), 1u);
  EXPECT_FALSE(View.Hidden);
  EXPECT_EQ(Logic.Services(), shown);
  EXPECT_EQ(View.TrayCaptions(), std::vector<std::string>{"Alpha"});
  // Add and remove act on the collection on show, not on the file's error.
  View.Selected = 0;
  Logic.mnRemoveClick();
  EXPECT_TRUE(View.Reports.empty());
  EXPECT_TRUE(View.TrayItems.empty());
}

}  // namespace

namespace {

// A row whose state could not be read says why, and keeps saying it while its machine is held back;
// the tray icon counts them. The rows' picture and columns are what they were.
TEST_F(ConfigLogicTest, RowsThatCouldNotBeReadSayWhyUntilTheyAreReadAgain) {
  std::chrono::steady_clock::time_point now{};
  TMachineBackoff backoff([&now] { return now; });
  const TScopedMachineBackoff backoffScope(backoff);
  Env.AddLocal("a.service", sc::StateRunning);
  Env.Manager.AddService("", "b.service", sc::StateRunning).GrantedAccess = 0;
  Env.Manager.AddService("far", "x.service", sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}, {"far", "x.service", "X"}});
  Env.Manager.Machines["far"].OpenTrouble =
      TManagerTrouble{TTroubleKind::Unreached, "ssh: connect to host far port 22: Connection refused"};
  const auto tickAfter = [&](int seconds) {
    now += std::chrono::seconds(seconds);
    Env.AdvanceSeconds(seconds);
    Logic.tmVerifyTimer();
  };
  Show();
  EXPECT_EQ(View.RowTooltips, (std::vector<std::string>{"", "Access denied", ""}));
  EXPECT_EQ(View.TrayNote, "1 service cannot be read");

  Env.Manager.Machines["far"].GrantedManagerAccess = 0;
  tickAfter(30);
  const std::vector<std::string> unread{"", "Access denied",
                                        "Cannot be reached: ssh: connect to host far port 22: Connection refused"};
  EXPECT_EQ(View.RowTooltips, unread);
  EXPECT_EQ(View.TrayNote, "2 services cannot be read");
  EXPECT_EQ(View.Rows[2], (TRow{"X", "far", "", ssStopped}));
  // Held back by its pause, nothing is asked of it: the reason stands.
  tickAfter(30);
  EXPECT_EQ(View.RowTooltips, unread);

  Env.Manager.Machines["far"].GrantedManagerAccess = sc::ManagerAllAccess;
  Env.Manager.Machines[""].Services["b.service"].GrantedAccess = sc::ServiceAllAccess;
  tickAfter(300);
  EXPECT_EQ(View.RowTooltips, (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(View.TrayNote, "");
}

struct TRefusalCase {
  const char* Name;
  std::uint32_t State;        // of the clicked service
  bool Refuses;               // its manager refuses starts and stops
  std::uint32_t Granted;      // what opening it may hand out
  std::vector<std::string> Told;  // the notifications' bodies
};

class TrayRequestRefusalTest : public ConfigLogicTest, public ::testing::WithParamInterface<TRefusalCase> {};

// A start or stop the manager refused is told once, naming the service and its machine; one that
// was made, however long it then takes, is not.
TEST_P(TrayRequestRefusalTest, IsToldOnceThroughTheNotification) {
  const TRefusalCase& c = GetParam();
  TFakeService& spooler = Env.Manager.AddService("\\\\server", "Spooler", c.State, "Print Spooler");
  spooler.RefusesRequests = c.Refuses;
  spooler.GrantedAccess = c.Granted;
  Env.WriteWatchedList({{"\\\\server", "Spooler", "Print Spooler"}});
  Show();
  Env.AdvanceSeconds(40);
  Logic.TrayServiceClick(View.TrayItems.at(0).Id);
  std::vector<std::string> told;
  for (const auto& notification : View.Notifications) told.push_back(notification.Body);
  EXPECT_EQ(told, c.Told);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrayRequestRefusalTest,
    ::testing::Values(
        TRefusalCase{"StopRefused", sc::StateRunning, true, sc::ServiceAllAccess,
                     {"Print Spooler on \\\\server was not stopped: access denied"}},
        TRefusalCase{"StartRefused", sc::StateStopped, true, sc::ServiceAllAccess,
                     {"Print Spooler on \\\\server was not started: access denied"}},
        TRefusalCase{"NoRightToStop", sc::StateRunning, false, sc::ServiceQueryStatus | sc::ServiceQueryConfig,
                     {"Print Spooler on \\\\server was not stopped: access denied"}},
        TRefusalCase{"StopMadeIsNotTold", sc::StateRunning, false, sc::ServiceAllAccess, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Clicked as "stopped" while it has started since: no start would have been made, so none was refused.
TEST_F(ConfigLogicTest, AClickOnAStateThatNoLongerHoldsIsNoRefusal) {
  TFakeService& spooler = Env.Manager.AddService("\\\\server", "Spooler", sc::StateStopped, "Print Spooler");
  spooler.GrantedAccess = sc::ServiceQueryStatus | sc::ServiceQueryConfig;
  Env.WriteWatchedList({{"\\\\server", "Spooler", "Print Spooler"}});
  Show();
  spooler.State = sc::StateRunning;
  Logic.TrayServiceClick(View.TrayItems.at(0).Id);
  EXPECT_TRUE(View.Notifications.empty());
  EXPECT_EQ(View.Rows.at(0).Picture, ssActive);
}

}  // namespace

namespace {
using zelkor::testing::PrintTo;

// Changes the managers push: an answer for the record, shown by one short refresh that asks nothing.
class ConfigPushTest : public ConfigLogicTest {
 protected:
  void ShowTwoRunning() {
    Env.AddLocal("a.service", sc::StateRunning, "/bin/a");
    Env.Manager.AddService("far", "b.service", sc::StateRunning, "b.service", "/bin/b");
    Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"far", "b.service", "Beta"}});
    Show();
  }
  void Push(const std::string& machine, const std::string& name, std::uint32_t state) {
    Env.Manager.Machines[machine].Services[name].State = state;
    Env.Manager.Pushed.push_back({machine, name, state});
    Logic.ManagerPushed();
  }
  // The queued refresh, as the event loop delivers it.
  void RunPushRefresh() {
    ASSERT_FALSE(View.PushRefreshDelays.empty());
    Logic.PushRefresh();
  }
};

TEST_F(ConfigPushTest, APushedStopIsShownAndToldByOneRefreshThatAsksNothing) {
  ShowTwoRunning();
  EXPECT_EQ(Env.Manager.Watched, (std::vector<TWatchedService>{{"", "a.service"}, {"far", "b.service"}}));
  Env.Manager.Calls.clear();
  Env.AdvanceSeconds(5);

  // It flaps before the refresh runs: one refresh shows where it ended.
  Push("far", "b.service", sc::StateStopPending);
  Push("far", "b.service", sc::StateRunning);
  Push("far", "b.service", sc::StateStopped);
  EXPECT_EQ(View.PushRefreshDelays, (std::vector<int>{TConfigLogic::PushRefreshDelayMs}));
  EXPECT_EQ(View.TrayPicture, ssActive);  // nothing shown before the refresh
  RunPushRefresh();

  EXPECT_TRUE(Env.Manager.Calls.empty());
  EXPECT_EQ(View.Rows[1], (TRow{"Beta", "far", "/bin/b", ssStopped}));
  EXPECT_EQ(TrayPictures(), (std::vector<TServiceStatus>{ssActive, ssStopped}));
  EXPECT_EQ(View.TrayPicture, ssUnknown);
  EXPECT_EQ(View.Notifications, (std::vector<TNotification>{{"Zelkor Service Monitor", "Beta on far stopped", ssUnknown}}));

  // The pushed answer is cached as a reading: the tick 30 seconds after the show asks only the other
  // state, and tells nothing again.
  Env.AdvanceSeconds(25);
  Logic.tmVerifyTimer();
  EXPECT_EQ(Env.StateQuestions(), 1u);
  EXPECT_EQ(View.Notifications.size(), 1u);

  // The next change after the refresh ran is gathered into a refresh of its own.
  Push("far", "b.service", sc::StateRunning);
  EXPECT_EQ(View.PushRefreshDelays.size(), 2u);
  EXPECT_TRUE(View.Reports.empty());
}

// The tick is late (a busy machine, a held menu): the other records' caches ran out meanwhile. The
// refresh for a pushed change still asks nothing, shows them as last read, and the tick reads them.
TEST_F(ConfigPushTest, ARefreshForAPushAsksNothingOfRecordsWhoseCachesRanOut) {
  ShowTwoRunning();
  Env.Manager.Machines[""].Services["a.service"].State = sc::StateStopped;  // behind the program's back, untold
  Env.Manager.Calls.clear();
  Env.AdvanceSeconds(40);
  Push("far", "b.service", sc::StateStopped);
  RunPushRefresh();
  EXPECT_TRUE(Env.Manager.Calls.empty());
  EXPECT_EQ(TrayPictures(), (std::vector<TServiceStatus>{ssActive, ssStopped}));
  EXPECT_EQ(View.Notifications, (std::vector<TNotification>{{"Zelkor Service Monitor", "Beta on far stopped", ssUnknown}}));

  Logic.tmVerifyTimer();
  EXPECT_EQ(Env.StateQuestions(), 1u);
  EXPECT_EQ(TrayPictures(), (std::vector<TServiceStatus>{ssStopped, ssStopped}));
}

struct TIdlePushCase {
  const char* Name;
  std::string Machine;
  std::string Service;
  std::uint32_t State;
};

class ConfigIdlePushTest : public ConfigPushTest, public ::testing::WithParamInterface<TIdlePushCase> {};

TEST_P(ConfigIdlePushTest, APushThatChangesNoRecordsStateQueuesNoRefresh) {
  ShowTwoRunning();
  const TIdlePushCase& given = GetParam();
  Env.Manager.Pushed.push_back({given.Machine, given.Service, given.State});
  Logic.ManagerPushed();
  EXPECT_TRUE(View.PushRefreshDelays.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigIdlePushTest,
    ::testing::Values(TIdlePushCase{"SameState", "", "a.service", sc::StateRunning},
                      TIdlePushCase{"UnwatchedService", "", "other.service", sc::StateStopped},
                      TIdlePushCase{"SameNameOnAnotherMachine", "far", "a.service", sc::StateStopped}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigPushTest, ARefreshForAPushWaitsWhileTheTrayMenuIsOpenAsATickDoes) {
  ShowTwoRunning();
  Logic.TrayMenuOpened();
  const auto before = View.TrayItems;
  Push("", "a.service", sc::StateStopped);
  RunPushRefresh();
  EXPECT_EQ(View.TrayItems.size(), before.size());
  EXPECT_EQ(View.TrayItems[0].Id, before[0].Id);
  EXPECT_EQ(View.TrayItems[0].Picture, ssActive);
  EXPECT_EQ(View.HeldTickDeadlines.size(), 1u);
  EXPECT_TRUE(View.Notifications.empty());

  Logic.TrayMenuClosed();
  EXPECT_EQ(View.QueuedTicks, 1u);
  Logic.TrayMenuTick();
  EXPECT_EQ(View.TrayItems[0].Picture, ssStopped);
  EXPECT_EQ(View.Notifications, (std::vector<TNotification>{{"Zelkor Service Monitor", "Alpha stopped", ssUnknown}}));
}

TEST_F(ConfigPushTest, AStopAskedFromTheTrayMenuIsNotToldWhenItsChangeIsPushed) {
  ShowTwoRunning();
  Env.Manager.ApplyRequests = false;
  Logic.TrayServiceClick(View.TrayItems[0].Id);
  Push("", "a.service", sc::StateStopped);
  RunPushRefresh();
  EXPECT_EQ(View.TrayItems[0].Picture, ssStopped);
  EXPECT_TRUE(View.Notifications.empty());
}

TEST_F(ConfigPushTest, TheWatchedServicesAndDescriptorsFollowTheList) {
  Env.Manager.Descriptors = {{7, false}};
  ShowTwoRunning();
  EXPECT_EQ(View.WatchedDescriptors, (std::vector<std::vector<TPushDescriptor>>{{{7, false}}}));

  View.Selected = 0;
  Logic.mnRemoveClick();
  EXPECT_EQ(Env.Manager.Watched, (std::vector<TWatchedService>{{"far", "b.service"}}));
  DialogAdds({{"", "c.service", "Gamma"}});
  Logic.mnAddServiceClick();
  EXPECT_EQ(Env.Manager.Watched, (std::vector<TWatchedService>{{"far", "b.service"}, {"", "c.service"}}));

  // A connection found broken while its changes are taken is watched no more; one made anew by the
  // next reading is watched from then on.
  Env.Manager.Descriptors = {};
  Logic.ManagerPushed();
  Env.Manager.Descriptors = {{9, true}};
  Env.AdvanceSeconds(30);
  Logic.tmVerifyTimer();
  EXPECT_EQ(View.WatchedDescriptors,
            (std::vector<std::vector<TPushDescriptor>>{{{7, false}}, {}, {{9, true}}}));
  EXPECT_TRUE(View.Reports.empty());
}

}  // namespace
