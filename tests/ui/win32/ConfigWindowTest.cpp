// SPDX-License-Identifier: GPL-3.0-or-later
#include "Config.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <shellapi.h>

#include <optional>
#include <string>

#include "ApplicationWindow.h"
#include "CaseNames.h"
#include "Dpi.h"

namespace zelkor {
namespace {

using zelkor::testing::PrintTo;

std::wstring MenuText(HMENU menu, int position) {
  wchar_t text[128]{};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return text;
}

class ConfigWindowTest : public ::testing::Test {
 protected:
  ConfigWindowTest() : Application("Zelkor Service Monitor"), ConfigF(std::in_place, Application.Handle()) {}
  ~ConfigWindowTest() override {
    ConfigF.reset();
    // The main window's end posts the quit of the message loop, which no test runs.
    MSG quit{};
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
  void SetUp() override { ASSERT_EQ(win32::WindowDpi(ConfigF->Window()), 96) << "the design is checked at 96 dpi"; }

  win32::TApplicationWindow Application;
  std::optional<TConfigF> ConfigF;
};

TEST_F(ConfigWindowTest, TheMainWindowIsOwnedByTheHiddenApplicationWindow) {
  EXPECT_EQ(GetWindow(ConfigF->Window(), GW_OWNER), Application.Handle());
  EXPECT_EQ(GetWindowLongW(ConfigF->Window(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  EXPECT_FALSE(IsWindowVisible(Application.Handle()));
  EXPECT_FALSE(IsWindowVisible(ConfigF->Window()));  // shown by the message loop, not by its creation
  const LONG style = GetWindowLongW(ConfigF->Window(), GWL_STYLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
            WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

TEST_F(ConfigWindowTest, TheListFillsTheDesignedClientAreaAndPathTakesTheRest) {
  RECT client{};
  GetClientRect(ConfigF->Window(), &client);
  EXPECT_EQ(client.right, 659);
  EXPECT_EQ(client.bottom, 268);
  HWND list = ConfigF->ListView();
  EXPECT_EQ(ConfigF->ListOuterWidth(), 659);
  ASSERT_EQ(ConfigF->ColumnCount(), 3);
  EXPECT_EQ(ConfigF->ColumnWidth(0), 200);
  EXPECT_EQ(ConfigF->ColumnWidth(1), 100);
  EXPECT_EQ(ConfigF->ColumnWidth(2), 359);
  const LONG style = GetWindowLongW(list, GWL_STYLE);
  EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_NE(style & LVS_SINGLESEL, 0);
  EXPECT_NE(style & LVS_EDITLABELS, 0);
  EXPECT_EQ(style & (LVS_SORTASCENDING | LVS_SORTDESCENDING), 0);

  // 100 pixels wider: the window's size change reaches the rules, which widen "Path".
  RECT outer{};
  GetWindowRect(ConfigF->Window(), &outer);
  SetWindowPos(ConfigF->Window(), nullptr, 0, 0, outer.right - outer.left + 100, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(ConfigF->ColumnWidth(2), 459);
}

TEST_F(ConfigWindowTest, RowsCarryTheirTextsAndStatePicture) {
  ConfigF->AppendRow("Print Spooler", "", "C:\\windows\\system32\\spoolsv.exe", ssStopped);
  ConfigF->AppendRow("Ümlaut", "host", "", ssActive);
  HWND list = ConfigF->ListView();
  ASSERT_EQ(ListView_GetItemCount(list), 2);
  wchar_t text[64]{};
  ListView_GetItemText(list, 1, 0, text, 64);
  EXPECT_EQ(std::wstring(text), L"\u00dcmlaut");
  ListView_GetItemText(list, 0, 2, text, 64);
  EXPECT_EQ(std::wstring(text), L"C:\\windows\\system32\\spoolsv.exe");
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = 0;
  ASSERT_TRUE(ListView_GetItem(list, &item));
  EXPECT_EQ(item.iImage, ssStopped);
  EXPECT_EQ(ConfigF->SelectedRow(), std::nullopt);
  ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(ConfigF->SelectedRow(), 1);
  ConfigF->ClearRows();
  EXPECT_EQ(ListView_GetItemCount(list), 0);
}

// What the report box looked like when it came up; filled in from inside its own modal loop.
struct TSeenReport {
  HWND Box = nullptr;
  HWND Owner = nullptr;
  LONG_PTR ExStyle = 0;
  std::wstring Caption;
};
TSeenReport SeenReport;

BOOL CALLBACK FindReportBox(HWND window, LPARAM) {
  wchar_t className[16]{};
  GetClassNameW(window, className, 16);
  if (std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  SeenReport.Box = window;
  return FALSE;
}

// Runs inside the message box's loop: notes the box and closes it.
void CALLBACK CloseReportBox(HWND, UINT, UINT_PTR timer, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), &FindReportBox, 0);
  if (SeenReport.Box == nullptr) return;
  KillTimer(nullptr, timer);
  SeenReport.Owner = GetWindow(SeenReport.Box, GW_OWNER);
  SeenReport.ExStyle = GetWindowLongPtrW(SeenReport.Box, GWL_EXSTYLE);
  wchar_t caption[64]{};
  GetWindowTextW(SeenReport.Box, caption, 64);
  SeenReport.Caption = caption;
  PostMessageW(SeenReport.Box, WM_COMMAND, IDOK, 0);
}

// A tick that fails while the window is hidden in the tray: the report must not put a taskbar button
// of its own up, and must not hide behind other windows.
TEST_F(ConfigWindowTest, AReportWhileTheWindowIsHiddenIsOwnedByTheHiddenApplicationWindow) {
  ASSERT_FALSE(IsWindowVisible(ConfigF->Window()));
  SeenReport = {};
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &CloseReportBox);
  ConfigF->ReportError("Disk full.");
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && SeenReport.Box == nullptr) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, timer);
  ASSERT_NE(SeenReport.Box, nullptr) << "no report came up";
  EXPECT_EQ(SeenReport.Owner, Application.Handle());
  EXPECT_EQ(SeenReport.ExStyle & WS_EX_APPWINDOW, 0);
  EXPECT_EQ(SeenReport.Caption, L"Zelkor Service Monitor");
}

TEST_F(ConfigWindowTest, TrayItemsFollowTheFixedOnesAndShowTheirCaptionsLiterally) {
  HMENU menu = ConfigF->TrayMenu();
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(MenuText(menu, 0), L"Configuration");
  EXPECT_NE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);

  ConfigF->AppendTrayServiceItem(7, "Tom & Jerry", ssActive);
  ConfigF->AppendTrayServiceItem(8, "Second", ssStopped);
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  EXPECT_EQ(MenuText(menu, 2), L"Tom && Jerry");  // "&&" shows one "&" and marks no mnemonic

  const auto itemBitmap = [menu](int position) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_BITMAP;
    GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item);
    return item.hbmpItem;
  };
  ASSERT_NE(itemBitmap(2), nullptr);
  EXPECT_NE(itemBitmap(3), itemBitmap(2));
  ConfigF->SetTrayServiceItemPicture(8, ssActive);
  EXPECT_EQ(itemBitmap(3), itemBitmap(2));  // both show the green picture now
  ConfigF->SetTrayServiceItemPicture(99, ssStopped);  // an id no longer in the menu changes nothing
  EXPECT_EQ(itemBitmap(3), itemBitmap(2));

  ConfigF->RemoveTrayServiceItems();
  EXPECT_EQ(GetMenuItemCount(menu), 2);
}

// Where the open tray menu stood; the timer closes it, since the menu holds the thread until then.
RECT OpenMenuPlace{};
bool MenuOpened = false;
void CALLBACK RecordAndCloseMenu(HWND, UINT, UINT_PTR, DWORD) {
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (menu == nullptr || !IsWindowVisible(menu)) return;
  MenuOpened = true;
  GetWindowRect(menu, &OpenMenuPlace);
  EndMenu();
}

// At notify-icon version 4 the menu opens on the shell's menu request (a right click, or Shift+F10
// and the menu key on the focused icon) at the place the shell gives, never on a bare button
// release, which would open it twice; below version 4 the right button's release opens it.
TEST_F(ConfigWindowTest, TheTrayMenuOpensOnTheShellsMenuRequestAtTheIcon) {
  const POINT icon{300, 200};
  const UINT_PTR timer = SetTimer(nullptr, 0, 300, &RecordAndCloseMenu);
  const auto request = [this](WPARAM wParam, LPARAM lParam) {
    MenuOpened = false;
    SendMessageW(ConfigF->Window(), TConfigF::TrayCallbackMessage, wParam, lParam);
    return MenuOpened;
  };
  RecordProperty("version4", ConfigF->TrayIconVersion4() ? 1 : 0);
  if (ConfigF->TrayIconVersion4()) {
    EXPECT_FALSE(request(MAKEWPARAM(icon.x, icon.y), MAKELPARAM(WM_RBUTTONUP, 1)));
    EXPECT_FALSE(request(MAKEWPARAM(icon.x, icon.y), MAKELPARAM(NIN_SELECT, 1)));
    ASSERT_TRUE(request(MAKEWPARAM(icon.x, icon.y), MAKELPARAM(WM_CONTEXTMENU, 1)));
    EXPECT_EQ(OpenMenuPlace.left, icon.x);
    EXPECT_EQ(OpenMenuPlace.top, icon.y);
  } else {
    SetCursorPos(icon.x, icon.y);
    EXPECT_FALSE(request(1, WM_LBUTTONUP));
    EXPECT_TRUE(request(1, WM_RBUTTONUP));
  }
  KillTimer(nullptr, timer);
}

// The balloon of a notification: its fields as the shell reads them, cut to their sizes between
// characters, never inside a surrogate pair.
struct TBalloonCase {
  const char* Name;
  std::string Title;
  std::string Text;
  bool WithPicture;
  std::wstring InfoTitle;
  std::wstring Info;
  DWORD InfoFlags;
};

class BalloonDataTest : public ::testing::TestWithParam<TBalloonCase> {};

TEST_P(BalloonDataTest, FillsTheBalloonsFieldsAlone) {
  const TBalloonCase& given = GetParam();
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.uID = 1;
  icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  const HICON picture = given.WithPicture ? LoadIconW(nullptr, MAKEINTRESOURCEW(32512)) : nullptr;
  const NOTIFYICONDATAW data = win32::BalloonData(icon, given.Title, given.Text, picture);
  EXPECT_EQ(data.uFlags, static_cast<UINT>(NIF_INFO));
  EXPECT_EQ(data.uID, 1u);
  EXPECT_EQ(std::wstring(data.szInfoTitle), given.InfoTitle);
  EXPECT_EQ(std::wstring(data.szInfo), given.Info);
  EXPECT_EQ(data.dwInfoFlags, given.InfoFlags);
  EXPECT_EQ(data.hBalloonIcon, picture);
}

// U+1F600 in UTF-8 and in UTF-16.
const std::string Face = "\xF0\x9F\x98\x80";
const std::wstring WideFace = L"\xD83D\xDE00";

INSTANTIATE_TEST_SUITE_P(
    Cases, BalloonDataTest,
    ::testing::Values(
        TBalloonCase{"TitleTextAndPicture", "Zelkor Service Monitor", "Alpha stopped\nBeta is running again", true,
                     L"Zelkor Service Monitor", L"Alpha stopped\nBeta is running again", NIIF_USER},
        TBalloonCase{"WithoutAPictureTheInformationSymbol", "T", "Druckwarteschlange \xC3\xA4 stopped", false, L"T",
                     L"Druckwarteschlange \x00E4 stopped", NIIF_INFO},
        TBalloonCase{"LongTextIsCutTo255Units", "T", std::string(300, 'x'), true, L"T", std::wstring(255, L'x'),
                     NIIF_USER},
        TBalloonCase{"APairAtTheTextsCutGoesWhole", "T", std::string(254, 'x') + Face, true, L"T",
                     std::wstring(254, L'x'), NIIF_USER},
        TBalloonCase{"APairBeforeTheCutStays", "T", std::string(253, 'x') + Face + "y", true, L"T",
                     std::wstring(253, L'x') + WideFace, NIIF_USER},
        TBalloonCase{"APairAtTheTitlesCutGoesWhole", std::string(62, 't') + Face, "x", true, std::wstring(62, L't'),
                     L"x", NIIF_USER}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigWindowTest, ANotificationIsTheTrayIconsBalloonAndItsClickShowsTheWindow) {
  ConfigF->ShowNotification("Zelkor Service Monitor", "Alpha stopped", ssStopped);
  RecordProperty("trayIconShown", ConfigF->Tray().Shown() ? 1 : 0);
  const NOTIFYICONDATAW& balloon = ConfigF->Tray().LastBalloon();
  EXPECT_EQ(std::wstring(balloon.szInfoTitle), L"Zelkor Service Monitor");
  EXPECT_EQ(std::wstring(balloon.szInfo), L"Alpha stopped");
  EXPECT_EQ(balloon.hBalloonIcon, ConfigF->StatePictures().Icon(ssStopped));
  EXPECT_EQ(balloon.hWnd, ConfigF->Window());
  EXPECT_EQ(balloon.uID, 1u);
  ASSERT_FALSE(IsWindowVisible(ConfigF->Window()));
  SendMessageW(ConfigF->Window(), TConfigF::TrayCallbackMessage, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
  EXPECT_TRUE(IsWindowVisible(ConfigF->Window()));
}

// A row whose state could not be read says why in its info tip, under its state word and a caption
// cut short; the tray
// icon's tooltip counts them under the title.
TEST_F(ConfigWindowTest, ARowsReasonIsItsInfoTipAndTheTrayCountsThem) {
  ConfigF->AppendRow("Print Spooler", "\\\\server", "", ssStopped);
  ConfigF->SetLastRowTooltip("Access denied");
  ConfigF->AppendRow("Alpha", "", "", ssActive);
  ConfigF->SetLastRowTooltip("");
  const auto infoTip = [this](int row, const std::wstring& offered, DWORD flags) {
    wchar_t buffer[80]{};
    offered.copy(buffer, offered.size());
    NMLVGETINFOTIPW tip{};
    tip.hdr.hwndFrom = ConfigF->ListView();
    tip.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(ConfigF->ListView()));
    tip.hdr.code = LVN_GETINFOTIPW;
    tip.dwFlags = flags;
    tip.pszText = buffer;
    tip.cchTextMax = 80;
    tip.iItem = row;
    SendMessageW(ConfigF->Window(), WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
    return std::wstring(buffer);
  };
  EXPECT_EQ(infoTip(0, L"", LVGIT_UNFOLDED), L"Stopped\nAccess denied");
  EXPECT_EQ(infoTip(0, L"Print Spooler", 0), L"Print Spooler\nStopped\nAccess denied");
  EXPECT_EQ(infoTip(1, L"", LVGIT_UNFOLDED), L"Running");
  EXPECT_EQ(infoTip(2, L"", LVGIT_UNFOLDED), L"");
  EXPECT_NE(ListView_GetExtendedListViewStyle(ConfigF->ListView()) & LVS_EX_INFOTIP, 0u);

  ConfigF->SetTrayNote("2 services cannot be read");
  EXPECT_EQ(ConfigF->Tray().Tooltip(), L"Zelkor Service Monitor\n2 services cannot be read");
  ConfigF->SetTrayNote("");
  EXPECT_EQ(ConfigF->Tray().Tooltip(), L"Zelkor Service Monitor");
}

}  // namespace
}  // namespace zelkor
