// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows main window as a keyboard and screen-reader user meets it, against a fake service
// manager: the chosen row survives the periodic refresh, the tray icon answers the keyboard, and the
// states are given in words (tooltips and accessible names).
#include "Config.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>
#include <optional>
#include <string>

#include "ApplicationWindow.h"
#include "LogicTestSupport.h"

namespace zelkor {
namespace {

using testing::TLogicEnvironment;

class ConfigAccessibilityTest : public ::testing::Test {
 protected:
  ConfigAccessibilityTest() : Application("Zelkor Service Monitor") {}
  ~ConfigAccessibilityTest() override {
    ConfigF.reset();
    MSG quit{};
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }

  // The window as the program shows it, with the build its show queued.
  TConfigF& Show() {
    ConfigF.emplace(Application.Handle());
    ConfigF->Show();
    ConfigF->Logic().ShowRefresh();
    return *ConfigF;
  }
  // The user picks the row: a click both selects it and gives it the focus.
  void ChooseRow(int row) {
    ListView_SetItemState(ConfigF->ListView(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  void PeriodicCheck() {
    Env.AdvanceSeconds(30);
    SendMessageW(ConfigF->Window(), WM_TIMER, 1, 0);  // tmVerify
  }
  std::vector<std::string> Watched() const {
    std::vector<std::string> names;
    const TServices services;
    for (int index = 0; index < services.Count(); ++index) names.push_back(services.Items(index)->ServiceName());
    return names;
  }

  TLogicEnvironment Env;
  win32::TApplicationWindow Application;
  std::optional<TConfigF> ConfigF;
};

TEST_F(ConfigAccessibilityTest, ARefreshBetweenChoosingARowAndRemoveKeepsTheChoice) {
  for (const char* name : {"a.service", "b.service", "c.service"}) Env.AddLocal(name, sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}, {"", "c.service", "Gamma"}});
  Show();
  ChooseRow(1);
  PeriodicCheck();
  EXPECT_EQ(ConfigF->SelectedRow(), 1);
  EXPECT_EQ(ConfigF->CurrentRow(), 1);
  // End and the arrows go on from the chosen row, not from the top.
  SendMessageW(ConfigF->ListView(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(ConfigF->SelectedRow(), 2);
  PeriodicCheck();
  SendMessageW(ConfigF->Window(), WM_COMMAND, MAKEWPARAM(TConfigF::RemoveCommand, 0), 0);
  EXPECT_EQ(Watched(), (std::vector<std::string>{"a.service", "b.service"}));
}

TEST_F(ConfigAccessibilityTest, TheTrayIconsTooltipTellsTheCountsAndFollowsTheRefresh) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.AddLocal("b.service", sc::StateStopped);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
  Show();
  // At notify-icon version 4 the shell shows the standard tooltip only when asked to.
  EXPECT_EQ(ConfigF->Tray().Data().uFlags & (NIF_TIP | NIF_SHOWTIP), UINT(NIF_TIP | NIF_SHOWTIP));
  EXPECT_EQ(std::wstring(ConfigF->Tray().Data().szTip), L"Zelkor Service Monitor \u2014 1 of 2 running");
  Env.Manager.Machines[""].Services["b.service"].State = sc::StateRunning;
  PeriodicCheck();
  EXPECT_EQ(std::wstring(ConfigF->Tray().Data().szTip), L"Zelkor Service Monitor \u2014 2 of 2 running");
}

TEST_F(ConfigAccessibilityTest, RowsAndTrayItemsSayTheirStateAndTheListIsNamed) {
  Env.AddLocal("a.service", sc::StateRunning);
  Env.AddLocal("b.service", sc::StateStopped);
  Env.WriteWatchedList({{"", "a.service", "Alpha & Co"}, {"", "b.service", "Beta"}});
  Show();
  const win32::TAccessibleNames& names = ConfigF->AccessibleNames();
  EXPECT_EQ(names.WindowName(ConfigF->ListView()), L"Watched services");
  EXPECT_EQ(names.ItemName(ConfigF->ListView(), 0), L"Alpha & Co: running");
  EXPECT_EQ(names.ItemName(ConfigF->ListView(), 1), L"Beta: stopped");
  // The menu keeps showing the caption; the name adds the state.
  EXPECT_EQ(names.MenuItemName(ConfigF->TrayMenu(), 2), L"Alpha & Co: running");
  EXPECT_EQ(names.MenuItemName(ConfigF->TrayMenu(), 3), L"Beta: stopped");
  wchar_t caption[64]{};
  GetMenuStringW(ConfigF->TrayMenu(), 2, caption, 64, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(caption), L"Alpha && Co");
  Env.Manager.Machines[""].Services["b.service"].State = sc::StateRunning;
  PeriodicCheck();
  EXPECT_EQ(names.MenuItemName(ConfigF->TrayMenu(), 3), L"Beta: running");
  EXPECT_EQ(names.ItemName(ConfigF->ListView(), 1), L"Beta: running");

  // A row's tooltip (the list's info tip) says its state.
  // The list offers nothing where the caption shows whole, and the whole caption where it is cut.
  const auto rowTip = [this](int row, const wchar_t* offered = L"") {
    wchar_t text[64]{};
    std::wcsncpy(text, offered, 63);
    NMLVGETINFOTIPW tip{};
    tip.hdr.hwndFrom = ConfigF->ListView();
    tip.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(ConfigF->ListView()));
    tip.hdr.code = LVN_GETINFOTIPW;
    tip.pszText = text;
    tip.cchTextMax = 64;
    tip.iItem = row;
    SendMessageW(ConfigF->Window(), WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
    return std::wstring(text);
  };
  EXPECT_EQ(rowTip(0), L"Running");
  EXPECT_EQ(rowTip(1), L"Running");
  EXPECT_EQ(rowTip(1, L"Beta"), L"Beta\nRunning");
  Env.Manager.Machines[""].Services["a.service"].State = sc::StateStopped;
  PeriodicCheck();
  EXPECT_EQ(rowTip(0), L"Stopped");
}

// The open tray menu closes at the next tick of this timer, since it holds the thread until then.
bool TrayMenuOpened = false;
int TrayMenuOpenings = 0;
void CALLBACK CloseTrayMenu(HWND, UINT, UINT_PTR, DWORD) {
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (menu == nullptr || !IsWindowVisible(menu)) return;
  TrayMenuOpened = true;
  ++TrayMenuOpenings;
  EndMenu();
}

// Enter or Space on the focused icon (NIN_KEYSELECT) opens the menu, the keyboard's way to the
// program; a left click (NIN_SELECT) keeps doing nothing.
TEST_F(ConfigAccessibilityTest, TheKeyboardOpensTheTrayMenuAndAClickDoesNot) {
  Show();
  RecordProperty("version4", ConfigF->TrayIconVersion4() ? 1 : 0);
  if (!ConfigF->TrayIconVersion4()) GTEST_SKIP() << "the shell does not speak notify-icon version 4";
  const UINT_PTR timer = SetTimer(nullptr, 0, 200, &CloseTrayMenu);
  const auto send = [this](WORD event) {
    TrayMenuOpened = false;
    // A key press comes after the menu last closed: the message's time says so.
    MSG pending{};
    Sleep(20);
    PostMessageW(ConfigF->Window(), WM_NULL, 0, 0);
    while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&pending);
    SendMessageW(ConfigF->Window(), TConfigF::TrayCallbackMessage, MAKEWPARAM(300, 200), MAKELPARAM(event, 1));
    return TrayMenuOpened;
  };
  EXPECT_FALSE(send(NIN_SELECT));
  EXPECT_TRUE(send(NIN_KEYSELECT));
  EXPECT_TRUE(send(NIN_KEYSELECT));  // a later press opens it again
  // One press the shell tells twice opens the menu once.
  TrayMenuOpenings = 0;
  for (int told = 0; told < 2; ++told)
    PostMessageW(ConfigF->Window(), TConfigF::TrayCallbackMessage, MAKEWPARAM(300, 200), MAKELPARAM(NIN_KEYSELECT, 1));
  MSG pending{};
  for (int round = 0; round < 20; ++round) {
    while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&pending);
    Sleep(25);
  }
  EXPECT_EQ(TrayMenuOpenings, 1);
  KillTimer(nullptr, timer);
}

POINT ServiceMenuAt{};
int ServiceMenuOpenings = 0;
void CALLBACK NoteAndCloseServiceMenu(HWND, UINT, UINT_PTR, DWORD) {
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (menu == nullptr || !IsWindowVisible(menu)) return;
  RECT place{};
  GetWindowRect(menu, &place);
  ServiceMenuAt = {place.left, place.top};
  ++ServiceMenuOpenings;
  EndMenu();
}

// Shift+F10 and the menu key in the list reach the window as a menu request without a place (-1):
// the list's menu opens below the focused row's caption, or at the list's top-left corner when no row
// has the focus (not at its far bottom edge).
TEST_F(ConfigAccessibilityTest, TheKeyboardOpensTheListsMenuAtTheFocusedRow) {
  for (const char* name : {"a.service", "b.service", "c.service"}) Env.AddLocal(name, sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}, {"", "c.service", "Gamma"}});
  Show();
  HWND list = ConfigF->ListView();
  struct TCase {
    const char* Name;
    int FocusedRow;  // -1: none
  };
  for (const TCase& c : {TCase{"the focused row", 2}, TCase{"the first row", 0}, TCase{"no row with the focus", -1}}) {
    SCOPED_TRACE(c.Name);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    POINT expected{0, 0};
    if (c.FocusedRow >= 0) {
      ChooseRow(c.FocusedRow);
      RECT caption{};
      ASSERT_TRUE(ListView_GetItemRect(list, c.FocusedRow, &caption, LVIR_LABEL));
      expected = {caption.left, caption.bottom};
    }
    ClientToScreen(list, &expected);
    ServiceMenuOpenings = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, &NoteAndCloseServiceMenu);
    SendMessageW(ConfigF->Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), static_cast<LPARAM>(-1));
    KillTimer(nullptr, timer);
    EXPECT_EQ(ServiceMenuOpenings, 1);
    EXPECT_EQ(ServiceMenuAt.x, expected.x);
    EXPECT_EQ(ServiceMenuAt.y, expected.y);
  }
}

int AddServiceDialogsClosed = 0;
void CALLBACK CloseAddServiceDialog(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = FindWindowW(nullptr, L"AddServiceF");
  if (dialog == nullptr || !IsWindowVisible(dialog)) return;
  ++AddServiceDialogsClosed;
  PostMessageW(dialog, WM_CLOSE, 0, 0);
}

// Closing the add-services dialog leaves the keyboard on the list, at the row the user was at.
TEST_F(ConfigAccessibilityTest, AfterTheAddServicesDialogTheFocusIsBackOnTheChosenRow) {
  for (const char* name : {"a.service", "b.service", "c.service"}) Env.AddLocal(name, sc::StateRunning);
  Env.WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}, {"", "c.service", "Gamma"}});
  Show();
  SetFocus(ConfigF->ListView());
  ChooseRow(1);
  AddServiceDialogsClosed = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &CloseAddServiceDialog);
  SendMessageW(ConfigF->Window(), WM_COMMAND, MAKEWPARAM(TConfigF::AddServiceCommand, 0), 0);
  KillTimer(nullptr, timer);
  EXPECT_EQ(AddServiceDialogsClosed, 1);
  EXPECT_EQ(GetFocus(), ConfigF->ListView());
  EXPECT_EQ(ConfigF->SelectedRow(), 1);
  EXPECT_EQ(ConfigF->CurrentRow(), 1);
}

}  // namespace
}  // namespace zelkor
