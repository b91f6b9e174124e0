// SPDX-License-Identifier: GPL-3.0-or-later
// The add-services dialog's rules over lists in memory: retrieval, copying by Enter and by drop,
// removing, which drops are taken, and the hand-over to a real collection in a scratch directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AddServiceLogic.h"
#include "LogicTestSupport.h"
#include "MachineBackoff.h"
#include "SignInKeeper.h"
#include "SignInTestSupport.h"
#include "ZelkorError.h"

namespace zelkor::testing {
namespace {

using TStrings = std::vector<std::string>;
using TRows = std::vector<int>;

const std::string RemoteName = "FARAWAY";

// A failing case names itself rather than its bytes.
template <typename TCase>
requires requires(const TCase& c) { c.Name; }
void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

// A dialog list box in memory. Like a real list box it never frees an attached key name on its own:
// an entry removed while it still holds one is counted as a leak (and freed here, so that the
// sanitizers report only what the rules themselves lose).
class TFakeList : public TSelectableEntryList {
 public:
  struct TEntry {
    std::string Text;
    std::unique_ptr<TString> Object;
    bool Selected = false;
  };
  std::vector<TEntry> Entries;
  int RemovedHoldingKey = 0;
  // Raised by every later append or removal: a list box that cannot take or give up an entry.
  std::function<void()> Failure;

  int Count() const override { return static_cast<int>(Entries.size()); }
  TString* Object(int index) const override { return Entries.at(Index(index)).Object.get(); }
  std::unique_ptr<TString> ReplaceObject(int index, std::unique_ptr<TString> pObject) override {
    std::swap(Entries.at(Index(index)).Object, pObject);
    return pObject;
  }
  void Append(const std::string& text, std::unique_ptr<TString> pObject) override {
    if (Failure) Failure();
    Entries.push_back({text, std::move(pObject), false});
  }
  std::string Text(int index) const override { return Entries.at(Index(index)).Text; }
  bool IsSelected(int index) const override { return Entries.at(Index(index)).Selected; }
  void Remove(int index) override {
    if (Failure) Failure();
    if (Entries.at(Index(index)).Object) ++RemovedHoldingKey;
    Entries.erase(Entries.begin() + index);
  }
  void Clear() override {
    for (const TEntry& entry : Entries)
      if (entry.Object) ++RemovedHoldingKey;
    Entries.clear();
  }

  void Select(const TRows& rows) {
    for (TEntry& entry : Entries) entry.Selected = false;
    for (const int row : rows) Entries.at(Index(row)).Selected = true;
  }
  TStrings Texts() const {
    TStrings texts;
    for (const TEntry& entry : Entries) texts.push_back(entry.Text);
    return texts;
  }
  // The attached key names; "<none>" for an entry without one.
  TStrings Keys() const {
    TStrings keys;
    for (const TEntry& entry : Entries) keys.push_back(entry.Object ? entry.Object->Value : "<none>");
    return keys;
  }
  TRows SelectedRows() const {
    TRows rows;
    for (int row = 0; row < Count(); ++row)
      if (Entries[Index(row)].Selected) rows.push_back(row);
    return rows;
  }
  std::vector<const TString*> KeyObjects() const {
    std::vector<const TString*> objects;
    for (const TEntry& entry : Entries) objects.push_back(entry.Object.get());
    return objects;
  }

 private:
  static std::size_t Index(int index) {
    if (index < 0) throw std::out_of_range("list index");
    return static_cast<std::size_t>(index);
  }
};

class TFakeAddServiceView : public TAddServiceView {
 public:
  explicit TFakeAddServiceView(const TFakeServiceManager& manager) : FManager(manager) {}

  TFakeList Left;
  TFakeList Right;
  bool Checked = false;
  std::string Field;
  bool FieldVisible = false;
  int Closes = 0;
  int WaitDepth = 0;
  // The manager's call count at each BeginWait and EndWait, in turn.
  std::vector<std::size_t> WaitBegins, WaitEnds;

  TSelectableEntryList& lbServices() override { return Left; }
  TSelectableEntryList& lbServicesSelected() override { return Right; }
  bool RemoteMachineChecked() const override { return Checked; }
  std::string RemoteMachineText() const override { return Field; }
  void SetRemoteMachineVisible(bool visible) override { FieldVisible = visible; }
  void BeginWait() override {
    ++WaitDepth;
    WaitBegins.push_back(FManager.Calls.size());
  }
  void EndWait() override {
    --WaitDepth;
    WaitEnds.push_back(FManager.Calls.size());
  }
  void CloseDialog() override { ++Closes; }
  void ReportError(const std::string& text) override { Reports.push_back(text); }

  std::vector<std::string> Reports;

 private:
  const TFakeServiceManager& FManager;
};

// "machine|key name|display name" of every watched service, in order.
TStrings Watched(const TServices& services) {
  TStrings watched;
  for (int index = 0; index < services.Count(); ++index) {
    const TService& service = *services.Items(index);
    watched.push_back(service.Machine() + "|" + service.ServiceName() + "|" + service.ServiceDescription());
  }
  return watched;
}

const TStrings LocalTexts = {"Alpha Service", "Beta Service", "Gamma Service", "Delta Service"};
const TStrings LocalKeys = {"Alpha", "Beta", "Gamma", "Delta"};

class AddServiceLogicTest : public ::testing::Test {
 public:
  // What the user does in the open dialog of the sequence tests: retrieve, pick two by Enter.
  void PickWhileOpen() { RetrieveAndPick({0, 3}); }
  TAddServiceLogic& DialogLogic() { return Logic; }

 protected:
  AddServiceLogicTest() {
    const std::pair<const char*, std::uint32_t> local[] = {{"Alpha", sc::StateRunning},
                                                           {"Beta", sc::StateStopped},
                                                           {"Gamma", sc::StateStopped},
                                                           {"Delta", sc::StateRunning}};
    // Not in name order, so that the list's order is seen to be the manager's.
    for (const auto& [name, state] : local) Env.Manager.AddService("", name, state, std::string(name) + " Service");
    // Services of both kinds of process are listed, running or stopped; a driver never is.
    Env.Manager.Machines[""].Services["Gamma"].Type = sc::TypeWin32ShareProcess;
    Env.Manager.AddService("", "Disk", sc::StateRunning, "Disk Driver").Type = 0x01;  // a kernel driver
    Env.Manager.AddService(RemoteName, "Remote1", sc::StateRunning, "Remote One");
  }

  // Retrieves the local machine and copies these rows of the left list by Enter.
  void RetrieveAndPick(const TRows& rows) {
    Logic.btRetrieveClick();
    View.Left.Select(rows);
    Logic.lbServicesKeyDown(TDialogKey::Enter);
  }

  std::optional<std::string> LastOpenedMachine() const {
    for (auto call = Env.Manager.Calls.rbegin(); call != Env.Manager.Calls.rend(); ++call)
      if (call->Operation == "OpenManager") return call->Machine;
    return "<never opened>";
  }

  TLogicEnvironment Env;
  TFakeAddServiceView View{Env.Manager};
  TAddServiceLogic Logic{View};
};

// --- Retrieval --------------------------------------------------------------------------------------

struct TRetrieveCase {
  const char* Name;
  bool Ticked;
  std::string Typed;
  std::string Asked;  // the machine name handed to the manager
  TStrings Listed;
};

class AddServiceRetrieveTest : public AddServiceLogicTest, public ::testing::WithParamInterface<TRetrieveCase> {};

TEST_P(AddServiceRetrieveTest, ListsTheMachineOfBoxAndFieldAfterEmptyingBothLists) {
  const TRetrieveCase& c = GetParam();
  // Both lists hold entries first: a retrieval starts from nothing, whatever machine it lists.
  RetrieveAndPick({0, 1});
  ASSERT_EQ(View.Right.Count(), 2);
  View.Checked = c.Ticked;
  View.Field = c.Typed;
  Env.Manager.Calls.clear();
  View.WaitBegins.clear();
  View.WaitEnds.clear();

  Logic.btRetrieveClick();

  EXPECT_EQ(LastOpenedMachine(), std::optional<std::string>(c.Asked));
  EXPECT_EQ(View.Left.Texts(), c.Listed);
  // The dialog asks for the services of their own process or a shared one, in every state.
  for (const auto& call : Env.Manager.Calls) {
    if (call.Operation != "Enumerate") continue;
    EXPECT_EQ(call.ServiceType, sc::TypeWin32);
    EXPECT_EQ(call.ServiceState, sc::StateAll);
  }
  EXPECT_EQ(View.Right.Count(), 0);
  // Every key name went before its entry did.
  EXPECT_EQ(View.Left.RemovedHoldingKey, 0);
  EXPECT_EQ(View.Right.RemovedHoldingKey, 0);
  EXPECT_EQ(Env.Manager.OpenHandleCount(), 0u);
  // One wait cursor, around the listing and only it.
  ASSERT_EQ(View.WaitBegins.size(), 1u);
  ASSERT_EQ(View.WaitEnds.size(), 1u);
  EXPECT_EQ(View.WaitDepth, 0);
  EXPECT_EQ(View.WaitBegins[0], 0u);
  EXPECT_EQ(View.WaitEnds[0], Env.Manager.Calls.size());
  // That the field's text is only read is pinned on the real field (AddServiceTest): the view offers
  // the rules no way to write it.
}

INSTANTIATE_TEST_SUITE_P(
    WhichMachine, AddServiceRetrieveTest,
    ::testing::Values(TRetrieveCase{"TickedEmptyFieldIsLocal", true, "", "", LocalTexts},
                      TRetrieveCase{"ClearedBoxIsLocalWhateverTheFieldHolds", false, RemoteName, "", LocalTexts},
                      TRetrieveCase{"TickedNamedMachine", true, RemoteName, RemoteName, {"Remote One"}},
                      TRetrieveCase{"NameGoesOnUntrimmed", true, " FARAWAY", " FARAWAY", {}},
                      TRetrieveCase{"NameGoesOnInItsCase", true, "faraway", "faraway", {}},
                      TRetrieveCase{"UnreachableMachineListsNothing", true, "NOWHERE", "NOWHERE", {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AddServiceLogicTest, RetrievedEntriesCarryTheKeyNamesAndCopiesCarryTheirOwn) {
  RetrieveAndPick({1, 3});
  EXPECT_EQ(View.Left.Keys(), LocalKeys);
  EXPECT_EQ(View.Right.Keys(), (TStrings{"Beta", "Delta"}));
  EXPECT_NE(View.Right.Object(0), View.Left.Object(1));
  EXPECT_NE(View.Right.Object(1), View.Left.Object(3));
}

TEST_F(AddServiceLogicTest, BoxShowsTheFieldExactlyWhileTicked) {
  for (const bool ticked : {true, false, true}) {
    View.Checked = ticked;
    Logic.cbRemoteMachineClick();
    EXPECT_EQ(View.FieldVisible, ticked);
  }
}

// --- Copying by Enter and by drop --------------------------------------------------------------------

enum class TCopyBy { Enter, Drop };
void PrintTo(TCopyBy by, std::ostream* out) { *out << (by == TCopyBy::Enter ? "Enter" : "Drop"); }

class AddServiceCopyTest : public AddServiceLogicTest, public ::testing::WithParamInterface<TCopyBy> {
 protected:
  void Copy() {
    if (GetParam() == TCopyBy::Enter) {
      Logic.lbServicesKeyDown(TDialogKey::Enter);
    } else {
      ASSERT_TRUE(Logic.lbServicesSelectedDragOver(&View.Left));
      Logic.lbServicesSelectedDragDrop(View.Left);
    }
  }
};

TEST_P(AddServiceCopyTest, AppendsTheSelectionInSourceOrderAndLeavesTheSourceAlone) {
  // The right list already holds one entry, selected; copies come after it, unselected.
  RetrieveAndPick({1});
  View.Right.Select({0});
  View.Left.Select({3, 0, 2});
  const std::vector<const TString*> leftKeys = View.Left.KeyObjects();

  Copy();

  EXPECT_EQ(View.Right.Texts(), (TStrings{"Beta Service", "Alpha Service", "Gamma Service", "Delta Service"}));
  EXPECT_EQ(View.Right.Keys(), (TStrings{"Beta", "Alpha", "Gamma", "Delta"}));
  EXPECT_EQ(View.Right.SelectedRows(), TRows{0});
  EXPECT_EQ(View.Left.Texts(), LocalTexts);
  EXPECT_EQ(View.Left.Keys(), LocalKeys);
  EXPECT_EQ(View.Left.KeyObjects(), leftKeys);
  EXPECT_EQ(View.Left.SelectedRows(), (TRows{0, 2, 3}));
  EXPECT_EQ(View.Closes, 0);
}

TEST_P(AddServiceCopyTest, NothingSelectedCopiesNothing) {
  RetrieveAndPick({0});
  View.Left.Select({});
  Copy();
  EXPECT_EQ(View.Right.Keys(), TStrings{"Alpha"});
}

INSTANTIATE_TEST_SUITE_P(EnterAndDrop, AddServiceCopyTest, ::testing::Values(TCopyBy::Enter, TCopyBy::Drop),
                         [](const auto& info) { return info.param == TCopyBy::Enter ? "Enter" : "Drop"; });

TEST_F(AddServiceLogicTest, TheRightListDroppedOnItselfCopiesItsSelectionOnce) {
  RetrieveAndPick({0, 1});
  View.Right.Select({0});
  ASSERT_TRUE(Logic.lbServicesSelectedDragOver(&View.Right));
  Logic.lbServicesSelectedDragDrop(View.Right);
  EXPECT_EQ(View.Right.Keys(), (TStrings{"Alpha", "Beta", "Alpha"}));
  EXPECT_NE(View.Right.Object(2), View.Right.Object(0));
}

TEST_F(AddServiceLogicTest, TakesDropsOnlyFromTheDialogsOwnLists) {
  TFakeList foreign;
  foreign.Append("Foreign", std::make_unique<TString>("Foreign"));
  foreign.Select({0});
  EXPECT_TRUE(Logic.lbServicesSelectedDragOver(&View.Left));
  EXPECT_TRUE(Logic.lbServicesSelectedDragOver(&View.Right));
  EXPECT_FALSE(Logic.lbServicesSelectedDragOver(&foreign));
  EXPECT_FALSE(Logic.lbServicesSelectedDragOver(nullptr));

  Logic.lbServicesSelectedDragDrop(foreign);
  EXPECT_EQ(View.Right.Count(), 0);
  EXPECT_EQ(foreign.Keys(), TStrings{"Foreign"});
}

// --- Keys --------------------------------------------------------------------------------------------

struct TDeleteCase {
  const char* Name;
  TRows Selected;
  TStrings Remaining;
};

class AddServiceDeleteTest : public AddServiceLogicTest, public ::testing::WithParamInterface<TDeleteCase> {};

TEST_P(AddServiceDeleteTest, RemovesTheSelectedEntriesOfTheRightListOnly) {
  RetrieveAndPick({0, 1, 2, 3});
  View.Left.Select({0, 2, 3});
  const std::vector<const TString*> leftKeys = View.Left.KeyObjects();
  View.Right.Select(GetParam().Selected);

  Logic.lbServicesSelectedKeyDown(TDialogKey::Delete);

  EXPECT_EQ(View.Right.Keys(), GetParam().Remaining);
  EXPECT_EQ(View.Right.RemovedHoldingKey, 0);
  EXPECT_TRUE(View.Right.SelectedRows().empty());
  EXPECT_EQ(View.Left.Keys(), LocalKeys);
  EXPECT_EQ(View.Left.KeyObjects(), leftKeys);
  EXPECT_EQ(View.Left.SelectedRows(), (TRows{0, 2, 3}));
}

// Neighbouring selected entries are where a walk from the front would skip one.
INSTANTIATE_TEST_SUITE_P(Selections, AddServiceDeleteTest,
                         ::testing::Values(TDeleteCase{"Nothing", {}, LocalKeys},
                                           TDeleteCase{"FirstAndThird", {0, 2}, {"Beta", "Delta"}},
                                           TDeleteCase{"TheMiddleTwo", {1, 2}, {"Alpha", "Delta"}},
                                           TDeleteCase{"TheLastTwo", {2, 3}, {"Alpha", "Beta"}},
                                           TDeleteCase{"All", {0, 1, 2, 3}, {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TOtherKeyCase {
  const char* Name;
  bool InLeftList;
  TDialogKey Key;
};

class AddServiceOtherKeyTest : public AddServiceLogicTest, public ::testing::WithParamInterface<TOtherKeyCase> {};

TEST_P(AddServiceOtherKeyTest, ChangesNothing) {
  RetrieveAndPick({0, 2});
  View.Left.Select({1, 3});
  View.Right.Select({0, 1});
  if (GetParam().InLeftList) {
    Logic.lbServicesKeyDown(GetParam().Key);
  } else {
    Logic.lbServicesSelectedKeyDown(GetParam().Key);
  }
  EXPECT_EQ(View.Left.Keys(), LocalKeys);
  EXPECT_EQ(View.Left.SelectedRows(), (TRows{1, 3}));
  EXPECT_EQ(View.Right.Keys(), (TStrings{"Alpha", "Gamma"}));
  EXPECT_EQ(View.Right.SelectedRows(), (TRows{0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Keys, AddServiceOtherKeyTest,
                         ::testing::Values(TOtherKeyCase{"DeleteInTheLeftList", true, TDialogKey::Delete},
                                           TOtherKeyCase{"AnyKeyInTheLeftList", true, TDialogKey::Other},
                                           TOtherKeyCase{"EnterInTheRightList", false, TDialogKey::Enter},
                                           TOtherKeyCase{"AnyKeyInTheRightList", false, TDialogKey::Other}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Keys that reach the dialog itself ----------------------------------------------------------------

// No default button and no cancel button: Enter never presses "Salvar" from elsewhere, Esc never ends
// the dialog.
TEST(AddServiceDialogKeyTest, EnterClicksOnlyTheFocusedButtonAndEscNothing) {
  struct TCase {
    TDialogKey Key;
    TDialogButton Focused;
    TDialogButton Clicked;
  };
  const TCase cases[] = {
      {TDialogKey::Enter, TDialogButton::btRetrieve, TDialogButton::btRetrieve},
      {TDialogKey::Enter, TDialogButton::btSave, TDialogButton::btSave},
      {TDialogKey::Enter, TDialogButton::None, TDialogButton::None},
      {TDialogKey::Escape, TDialogButton::btSave, TDialogButton::None},
      {TDialogKey::Escape, TDialogButton::None, TDialogButton::None},
      {TDialogKey::Delete, TDialogButton::btRetrieve, TDialogButton::None},
      {TDialogKey::Other, TDialogButton::btSave, TDialogButton::None},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TAddServiceLogic::DialogKeyDown(c.Key, c.Focused), c.Clicked)
        << "key " << static_cast<int>(c.Key) << ", focus " << static_cast<int>(c.Focused);
  }
}

// --- Closing and the hand-over ------------------------------------------------------------------------

TEST_F(AddServiceLogicTest, SalvarClosesTheDialogAndHandsNothingOverByItself) {
  TServices services;
  RetrieveAndPick({0});
  Logic.btSaveClick();
  EXPECT_EQ(View.Closes, 1);
  EXPECT_EQ(services.Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(Env.File("services.xml")));
}

struct THandOverCase {
  const char* Name;
  std::function<void(TFakeAddServiceView&, TAddServiceLogic&)> Steps;  // up to the pick
  TStrings Watched;
};

class AddServiceHandOverTest : public AddServiceLogicTest, public ::testing::WithParamInterface<THandOverCase> {};

TEST_P(AddServiceHandOverTest, EveryPickedEntryIsWatchedOnTheFieldsMachineAtClosing) {
  TServices services;
  GetParam().Steps(View, Logic);
  View.Left.Select(View.Left.Count() > 1 ? TRows{0, 1} : TRows{0});
  Logic.lbServicesKeyDown(TDialogKey::Enter);

  Logic.HandOver(services);

  EXPECT_EQ(Watched(services), GetParam().Watched);
  EXPECT_EQ(Watched(TServices()), GetParam().Watched);  // and in the services file
}

INSTANTIATE_TEST_SUITE_P(Machines, AddServiceHandOverTest,
                         ::testing::Values(THandOverCase{"BoxNeverTickedIsLocal",
                                                         [](TFakeAddServiceView&, TAddServiceLogic& logic) {
                                                           logic.btRetrieveClick();
                                                         },
                                                         {"|Alpha|Alpha Service", "|Beta|Beta Service"}},
                                           THandOverCase{"NameTypedBoxClearedLocalPicked",
                                                         [](TFakeAddServiceView& view, TAddServiceLogic& logic) {
                                                           view.Field = RemoteName;
                                                           view.Checked = false;
                                                           logic.btRetrieveClick();
                                                         },
                                                         {"FARAWAY|Alpha|Alpha Service", "FARAWAY|Beta|Beta Service"}},
                                           THandOverCase{"RemoteListedAndPicked",
                                                         [](TFakeAddServiceView& view, TAddServiceLogic& logic) {
                                                           view.Checked = true;
                                                           view.Field = RemoteName;
                                                           logic.btRetrieveClick();
                                                         },
                                                         {"FARAWAY|Remote1|Remote One"}},
                                           THandOverCase{"FieldRetypedAfterTheListing",
                                                         [](TFakeAddServiceView& view, TAddServiceLogic& logic) {
                                                           view.Checked = true;
                                                           view.Field = RemoteName;
                                                           logic.btRetrieveClick();
                                                           view.Field = "LATER";
                                                         },
                                                         {"LATER|Remote1|Remote One"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AddServiceLogicTest, AnEmptyRightListAddsNothingAndWritesNoFile) {
  TServices services;
  Logic.btRetrieveClick();
  View.Left.Select({0});
  Logic.HandOver(services);
  EXPECT_EQ(services.Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(Env.File("services.xml")));
}

struct TWatchedOnceCase {
  const char* Name;
  std::vector<TWatched> Before;
  int Enters;  // times the same selection is copied
};

class AddServiceWatchedOnceTest : public AddServiceLogicTest, public ::testing::WithParamInterface<TWatchedOnceCase> {};

TEST_P(AddServiceWatchedOnceTest, TheSameServiceEndsUpWatchedOnceUnderItsCurrentName) {
  TLogicEnvironment::WriteWatchedList(GetParam().Before);
  TServices services;
  Logic.btRetrieveClick();
  View.Left.Select({1});
  for (int enter = 0; enter < GetParam().Enters; ++enter) Logic.lbServicesKeyDown(TDialogKey::Enter);
  ASSERT_EQ(View.Right.Count(), GetParam().Enters);

  Logic.HandOver(services);

  EXPECT_EQ(Watched(services), TStrings{"|Beta|Beta Service"});
}

INSTANTIATE_TEST_SUITE_P(Duplicates, AddServiceWatchedOnceTest,
                         ::testing::Values(TWatchedOnceCase{"PickedTwice", {}, 2},
                                           TWatchedOnceCase{
                                               "AlreadyWatchedUnderAnOldName", {{"", "Beta", "Old name"}}, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AddServiceLogicTest, AFailedHandOverKeepsWhatWentBeforeAndRaises) {
  TServices services;
  RetrieveAndPick({0, 1, 2});
  // From here on the services file cannot be written: a directory stands in its place.
  std::filesystem::create_directory(Env.File("services.xml"));

  try {
    Logic.HandOver(services);
    FAIL() << "the failed write was not raised";
  } catch (const TZelkorError& error) {
    EXPECT_NE(std::string(error.what()).find("services.xml"), std::string::npos) << error.what();
  }

  // The first record was taken before its write failed; the rest were never handed over.
  EXPECT_EQ(Watched(services), TStrings{"|Alpha|Alpha Service"});
  // The dialog goes all the same, and its key names with it.
  Logic.FormDestroy();
  for (const TFakeList* list : {&View.Left, &View.Right})
    for (const TString* key : list->KeyObjects()) EXPECT_EQ(key, nullptr);
}

// --- Failures inside the dialog's handlers --------------------------------------------------------------

struct THandlerFailureCase {
  const char* Name;
  std::function<void()> Failure;
  std::function<void(TFakeAddServiceView&, TAddServiceLogic&)> Handler;
  std::string Report;
};

class AddServiceHandlerFailureTest : public AddServiceLogicTest,
                                     public ::testing::WithParamInterface<THandlerFailureCase> {};

// A failure must never travel on into the toolkit's event loop (which may end the program): it is
// reported as the main window's are, with the same text for the same error.
TEST_P(AddServiceHandlerFailureTest, IsReportedOnceAndStaysInsideTheHandler) {
  RetrieveAndPick({0, 1});
  View.Right.Select({0});
  View.Left.Failure = GetParam().Failure;
  View.Right.Failure = GetParam().Failure;

  EXPECT_NO_THROW(GetParam().Handler(View, Logic));

  EXPECT_EQ(View.Reports, std::vector<std::string>{GetParam().Report});
  EXPECT_EQ(View.WaitDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, AddServiceHandlerFailureTest,
    ::testing::Values(
        THandlerFailureCase{"RetrieveOutOfMemory", [] { throw std::bad_alloc(); },
                            [](TFakeAddServiceView&, TAddServiceLogic& logic) { logic.btRetrieveClick(); },
                            "Out of memory."},
        THandlerFailureCase{"EnterWithAProgramError", [] { throw TZelkorError("List box full"); },
                            [](TFakeAddServiceView&, TAddServiceLogic& logic) {
                              logic.lbServicesKeyDown(TDialogKey::Enter);
                            },
                            "List box full."},
        THandlerFailureCase{"DropWithAStandardError", [] { throw std::length_error("too long"); },
                            [](TFakeAddServiceView& view, TAddServiceLogic& logic) {
                              logic.lbServicesSelectedDragDrop(view.Left);
                            },
                            "too long."},
        THandlerFailureCase{"DeleteWithSomethingElse", [] { throw 7; },
                            [](TFakeAddServiceView&, TAddServiceLogic& logic) {
                              logic.lbServicesSelectedKeyDown(TDialogKey::Delete);
                            },
                            "Unexpected failure."}),
    [](const auto& info) { return std::string(info.param.Name); });

// A dialog of a toolkit as the sequence sees it: each step is noted, and what the user picks is
// picked while it is "open".
class TNotingDialog : public TAddServiceDialog {
 public:
  TNotingDialog(AddServiceLogicTest& test, std::vector<std::string>& steps) : FTest(test), FSteps(steps) {
    FSteps.push_back("created");
  }
  ~TNotingDialog() override {
    FTest.DialogLogic().FormDestroy();
    FSteps.push_back("destroyed");
  }
  void ShowModal() override {
    FSteps.push_back("shown");
    FTest.PickWhileOpen();
    FSteps.push_back("closed");
  }
  TAddServiceLogic& Logic() override { return FTest.DialogLogic(); }

 private:
  AddServiceLogicTest& FTest;
  std::vector<std::string>& FSteps;
};

TEST_F(AddServiceLogicTest, TheDialogIsCreatedShownHandedOverAndDestroyedInThatOrder) {
  TServices services;
  std::vector<std::string> steps;
  RunAddServiceDialog(services, [&] {
    steps.push_back("create");
    return std::make_unique<TNotingDialog>(*this, steps);
  });
  EXPECT_EQ(steps, (std::vector<std::string>{"create", "created", "shown", "closed", "destroyed"}));
  EXPECT_EQ(Watched(services), (TStrings{"|Alpha|Alpha Service", "|Delta|Delta Service"}));
}

TEST_F(AddServiceLogicTest, TheDialogIsDestroyedWhenTheHandOverRaisesAndTheErrorTravelsOn) {
  TServices services;
  std::vector<std::string> steps;
  // The services file cannot be written: a directory stands in its place.
  std::filesystem::create_directory(Env.File("services.xml"));
  EXPECT_THROW(RunAddServiceDialog(services, [&] { return std::make_unique<TNotingDialog>(*this, steps); }),
               TZelkorError);
  EXPECT_EQ(steps.back(), "destroyed");
  EXPECT_EQ(Watched(services), TStrings{"|Alpha|Alpha Service"});
  for (const TFakeList* list : {&View.Left, &View.Right})
    for (const TString* key : list->KeyObjects()) EXPECT_EQ(key, nullptr);
}

TEST_F(AddServiceLogicTest, FormDestroyFreesTheKeyNamesOfBothListsAndKeepsTheEntries) {
  RetrieveAndPick({0, 3});
  Logic.FormDestroy();
  EXPECT_EQ(View.Left.Keys(), TStrings(4, "<none>"));
  EXPECT_EQ(View.Right.Keys(), TStrings(2, "<none>"));
  EXPECT_EQ(View.Left.Texts(), LocalTexts);
  EXPECT_EQ(View.Right.Texts(), (TStrings{"Alpha Service", "Delta Service"}));
}

// "Retrieve Services" is the user's own action: a Windows machine that refuses it asks for a sign-in,
// and its services are listed once the user signed in, in the same click.
TEST(AddServiceSignInTest, RetrieveAsksAfterACancelAndListsTheMachineOnceSignedIn) {
  TLogicEnvironment env;
  TWindowsMachinesManager manager;
  const TScopedServiceManager managerInPlace(manager);
  manager.AddService("\\\\127.0.0.1", "Spooler", sc::StateRunning, "Print Spooler");
  manager.AddService("\\\\127.0.0.1", "WINS", sc::StateStopped, "Windows Internet Name Service");
  const TWindowsLogon logon{"", "zsm", "secret"};
  manager.Servers["127.0.0.1"].Takes = logon;
  TMachineBackoff backoff;
  const TScopedMachineBackoff backoffInPlace(backoff);
  TScriptedSignInView dialog;
  TMemoryKeyring keyring;
  TSignInKeeper keeper(dialog, keyring);
  const TScopedSignInKeeper keeperInPlace(keeper);
  TFakeAddServiceView view{manager};
  TAddServiceLogic logic{view};
  view.Checked = true;
  view.Field = "\\\\127.0.0.1";

  // "Cancel" lists nothing; the next "Retrieve Services" naming the machine asks again.
  dialog.Answers = {std::nullopt};
  logic.btRetrieveClick();
  EXPECT_TRUE(view.Left.Texts().empty());
  dialog.Answers = {TSignInAnswer{logon, true}};
  logic.btRetrieveClick();

  ASSERT_EQ(dialog.Questions.size(), 2u);
  EXPECT_EQ(dialog.Questions[1].Machine, "\\\\127.0.0.1");
  EXPECT_EQ(view.Left.Texts(), (TStrings{"Print Spooler", "Windows Internet Name Service"}));
  EXPECT_EQ(view.Left.Keys(), (TStrings{"Spooler", "WINS"}));
  EXPECT_EQ(keyring.Logons["127.0.0.1"], logon);
  EXPECT_EQ(view.WaitDepth, 0);
  EXPECT_TRUE(view.Reports.empty());
  logic.FormDestroy();
}

}  // namespace
}  // namespace zelkor::testing
