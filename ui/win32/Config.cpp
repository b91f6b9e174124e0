// SPDX-License-Identifier: GPL-3.0-or-later
#include "Config.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "AddService.h"
#include "ListClaim.h"
#include "ConfigDesign.h"
#include "Dpi.h"
#include "WindowObject.h"
#include "ErrorReportText.h"
#include "MenuCaption.h"
#include "TroubleTexts.h"
#include "ProgramIcon.h"
#include "StateWords.h"
#include "platform/win32/WideText.h"

namespace zelkor {
namespace {

namespace design = config_design;
using win32::Scaled;
using win32::Utf8FromWide;
using win32::WideFromUtf8;

constexpr wchar_t ClassName[] = L"ZelkorServiceMonitor.ConfigF";
constexpr DWORD Style = WS_OVERLAPPEDWINDOW;  // sizeable, system menu, minimize and maximize buttons
constexpr DWORD ExStyle = 0;
constexpr UINT_PTR VerifyTimerId = 1;
// The notification area may come up after the program (a shell still starting): until the icon is in,
// it is tried again at this interval.
constexpr UINT_PTR TrayRetryTimerId = 2;
constexpr UINT TrayRetryIntervalMs = 1000;
constexpr UINT_PTR HeldTickTimerId = 3;
// The short refresh that shows the changes the manager pushed.
constexpr UINT_PTR PushRefreshTimerId = 4;


}  // namespace

TConfigF::TConfigF(HWND applicationWindow)
    : FApplicationWindow(applicationWindow), FTaskbarCreatedMessage(RegisterWindowMessageW(L"TaskbarCreated")) {
  win32::RegisterWindowClass(ClassName, &TConfigF::WindowProc, COLOR_WINDOW);
  const int dpi = win32::SystemDpi();
  const TPixelSize outer = win32::OuterSizeForClient(Scaled(TPixelSize{design::ClientWidth, design::ClientHeight}, dpi),
                                                     Style, ExStyle, dpi);
  const std::wstring caption = WideFromUtf8(design::Caption);
  HWND window = CreateWindowExW(ExStyle, ClassName, caption.c_str(), Style, CW_USEDEFAULT, CW_USEDEFAULT, outer.Width,
                                outer.Height, applicationWindow, nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) throw std::runtime_error("Cannot create the main window");
  FWindow.Reset(window);
  // An elevated program hears no message of the unelevated shell unless it lets it in: without this
  // the icon would not come back after an Explorer restart when the program runs as administrator.
  if (FTaskbarCreatedMessage != 0) ChangeWindowMessageFilterEx(window, FTaskbarCreatedMessage, MSGFLT_ALLOW, nullptr);
  // The design's size is the client area at the resolution of the monitor the window landed on.
  if (Dpi() != dpi) {
    const TPixelSize resized =
        win32::OuterSizeForClient(Scaled(TPixelSize{design::ClientWidth, design::ClientHeight}, Dpi()), Style, ExStyle, Dpi());
    SetWindowPos(window, nullptr, 0, 0, resized.Width, resized.Height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  FBigIcon = win32::LoadProgramIcon(GetSystemMetricsForDpi(SM_CXICON, static_cast<UINT>(Dpi())));
  FSmallIcon = win32::LoadProgramIcon(GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(Dpi())));
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FBigIcon.Get()));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FSmallIcon.Get()));

  CreateMenus();
  ilSquare = win32::TStatePictures(win32::StatePictureSize(Dpi()), win32::StatePictureSize(win32::SystemDpi()));
  TrayIcon = std::make_unique<win32::TTrayIcon>(window, TrayCallbackMessage, TrayTooltip(ApplicationTitleText));
  TrayIcon->SetIcon(ilSquare.Icon(FTrayPicture));
  ShowTrayIconOrRetry();
  CreateListView();
  ApplyFont();
  LayOut();
  RestartCheckTimer();
}

TConfigF::~TConfigF() {
  // While the logic and the menus are still there for the last messages the window gets.
  FWindow.Reset();
}

int TConfigF::Dpi() const { return win32::WindowDpi(FWindow.Get()); }

bool TConfigF::TrayIconVersion4() const { return TrayIcon && TrayIcon->Version4(); }

void TConfigF::CreateMenus() {
  pmTray.Reset(CreatePopupMenu());
  pmService.Reset(CreatePopupMenu());
  if (!pmTray || !pmService) throw std::runtime_error("Cannot create the menus");
  // N1 and N2: the fixed items of the tray menu.
  AppendMenuW(pmTray.Get(), MF_STRING, ConfigurationCommand, WideFromUtf8(design::ConfigurationCaption).c_str());
  AppendMenuW(pmTray.Get(), MF_SEPARATOR, 0, nullptr);
  // mnAddService and mnRemove.
  AppendMenuW(pmService.Get(), MF_STRING, AddServiceCommand, WideFromUtf8(design::AddServiceCaption).c_str());
  AppendMenuW(pmService.Get(), MF_STRING, RemoveCommand, WideFromUtf8(design::RemoveCaption).c_str());
}

void TConfigF::CreateListView() {
  ListView1 = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                  LVS_EDITLABELS | LVS_SHAREIMAGELISTS,
                              0, 0, 0, 0, FWindow.Get(), nullptr, GetModuleHandleW(nullptr), nullptr);
  if (ListView1 == nullptr) throw std::runtime_error("Cannot create the list of services");
  // A row's tooltip says its state, and why it could not be read (LVN_GETINFOTIP); the list, which
  // has no label, is named.
  ListView_SetExtendedListViewStyleEx(ListView1, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
  FAccessibleNames.SetWindowName(ListView1, WideFromUtf8(design::ListAccessibleName));
  // The image list belongs to the window (ilSquare), not to the list view.
  ListView_SetImageList(ListView1, ilSquare.ImageList(), LVSIL_SMALL);
  const int dpi = Dpi();
  FListDpi = dpi;
  for (std::size_t index = 0; index < design::Columns.size(); ++index) {
    std::wstring caption = WideFromUtf8(design::Columns[index].Caption);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = caption.data();
    column.cx = Scaled(design::Columns[index].Width, dpi);
    column.iSubItem = static_cast<int>(index);
    ListView_InsertColumn(ListView1, static_cast<int>(index), &column);
  }
}

void TConfigF::ApplyPictureSize(int dpi) {
  const int listSize = win32::StatePictureSize(dpi);
  const int traySize = win32::StatePictureSize(win32::SystemDpi());
  if (listSize == ilSquare.ListSize() && traySize == ilSquare.TraySize()) return;
  win32::TStatePictures pictures(listSize, traySize);
  ListView_SetImageList(ListView1, pictures.ImageList(), LVSIL_SMALL);
  TrayIcon->SetIcon(pictures.Icon(FTrayPicture));
  // The menu items show the new bitmaps before the old ones go.
  for (int position = design::FirstTrayServiceItem; position < GetMenuItemCount(pmTray.Get()); ++position) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_BITMAP;
    if (!GetMenuItemInfoW(pmTray.Get(), static_cast<UINT>(position), TRUE, &item)) continue;
    for (const TServiceStatus state : {ssUnknown, ssActive, ssStopped})
      if (item.hbmpItem == ilSquare.MenuBitmap(state)) item.hbmpItem = pictures.MenuBitmap(state);
    SetMenuItemInfoW(pmTray.Get(), static_cast<UINT>(position), TRUE, &item);
  }
  ilSquare = std::move(pictures);
}

void TConfigF::ApplyFont() {
  win32::TOwnedFont font = win32::CreateDesignFont(design::FontFamily, design::FontPoints, Dpi());
  SendMessageW(ListView1, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
  FFont = std::move(font);
}

// ListView1 fills the client area; whenever that changes its size, the last column takes the rest.
void TConfigF::LayOut() {
  if (ListView1 == nullptr) return;
  RECT client{};
  GetClientRect(FWindow.Get(), &client);
  MoveWindow(ListView1, 0, 0, client.right, client.bottom, TRUE);
  RECT outer{};
  GetWindowRect(ListView1, &outer);
  const SIZE size{outer.right - outer.left, outer.bottom - outer.top};
  if (size.cx == FListSize.cx && size.cy == FListSize.cy) return;
  FListSize = size;
  FLogic.ListView1Resize();
}

void TConfigF::Show() { ShowWindow(FWindow.Get(), SW_SHOW); }

void TConfigF::ShowTrayIconOrRetry() {
  const bool wasAvailable = TrayIcon->Shown();
  if (TrayIcon->Show())
    KillTimer(FWindow.Get(), TrayRetryTimerId);
  else
    SetTimer(FWindow.Get(), TrayRetryTimerId, TrayRetryIntervalMs, nullptr);
  TrayAvailabilityChanged(wasAvailable);
}

void TConfigF::TrayAvailabilityChanged(bool wasAvailable) {
  if (TrayIcon->Shown() != wasAvailable) FLogic.NotificationAreaChanged(TrayIcon->Shown());
}

// --- TConfigView --------------------------------------------------------------------------------

void TConfigF::ClearRows() {
  ListView_DeleteAllItems(ListView1);
  FAccessibleNames.ClearItemNames(ListView1);
  FRowTooltips.clear();
}

// A row is heard with its service, machine and state ("Print Spooler on \\build01: stopped"), read
// from what the row shows.
void TConfigF::NameRow(int row) {
  wchar_t caption[256]{};
  wchar_t machine[256]{};
  ListView_GetItemText(ListView1, row, 0, caption, 256);
  ListView_GetItemText(ListView1, row, 1, machine, 256);
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  if (!ListView_GetItem(ListView1, &item)) return;
  FAccessibleNames.SetItemName(
      ListView1, row,
      WideFromUtf8(ServiceInWords(Utf8FromWide(caption), Utf8FromWide(machine), static_cast<TServiceStatus>(item.iImage))));
}

void TConfigF::AppendRow(const std::string& caption, const std::string& machine, const std::string& path,
                         TServiceStatus picture) {
  std::wstring text = WideFromUtf8(caption);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = ListView_GetItemCount(ListView1);
  item.pszText = text.data();
  item.iImage = picture;
  const int row = ListView_InsertItem(ListView1, &item);
  if (row < 0) throw std::runtime_error("Cannot add a row to the list of services");
  std::wstring machineText = WideFromUtf8(machine);
  std::wstring pathText = WideFromUtf8(path);
  ListView_SetItemText(ListView1, row, 1, machineText.data());
  ListView_SetItemText(ListView1, row, 2, pathText.data());
  NameRow(row);
  FRowTooltips.resize(static_cast<std::size_t>(ListView_GetItemCount(ListView1)));
}

void TConfigF::SetLastRowTooltip(const std::string& text) {
  if (!FRowTooltips.empty()) FRowTooltips.back() = text;
}

void TConfigF::SetTrayNote(const std::string& note) {
  FTrayNote = note;
  UpdateTrayTooltip();
}

std::optional<int> TConfigF::SelectedRow() const {
  const int row = ListView_GetNextItem(ListView1, -1, LVNI_SELECTED);
  if (row < 0) return std::nullopt;
  return row;
}

std::optional<int> TConfigF::CurrentRow() const {
  const int row = ListView_GetNextItem(ListView1, -1, LVNI_FOCUSED);
  if (row < 0) return std::nullopt;
  return row;
}

void TConfigF::RestoreRowChoice(std::optional<int> selected, std::optional<int> current) {
  if (current) {
    ListView_SetItemState(ListView1, *current, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_EnsureVisible(ListView1, *current, FALSE);
  }
  if (selected) ListView_SetItemState(ListView1, *selected, LVIS_SELECTED, LVIS_SELECTED);
}

int TConfigF::ColumnCount() const { return Header_GetItemCount(ListView_GetHeader(ListView1)); }

int TConfigF::ColumnWidth(int column) const { return ListView_GetColumnWidth(ListView1, column); }

void TConfigF::SetColumnWidth(int column, int width) { ListView_SetColumnWidth(ListView1, column, width); }

int TConfigF::MinimumColumnWidth() const { return Scaled(design::MinimumColumnWidth, Dpi()); }

int TConfigF::ListOuterWidth() const {
  RECT outer{};
  GetWindowRect(ListView1, &outer);
  return outer.right - outer.left;
}

void TConfigF::ShowNotification(const std::string& title, const std::string& body, TServiceStatus picture) {
  // Without the icon in the notification area there is nowhere to show it; the next change is told.
  TrayIcon->ShowBalloon(title, body, ilSquare.Icon(picture));
}

void TConfigF::SetTrayPicture(TServiceStatus picture) {
  FTrayPicture = picture;
  TrayIcon->SetIcon(ilSquare.Icon(picture));
}

void TConfigF::SetTrayStateCounts(const TStateCounts& counts) {
  FTrayCounts = counts;
  UpdateTrayTooltip();
}

// The title with the counts, and the note of the services that cannot be read under it.
void TConfigF::UpdateTrayTooltip() {
  TrayIcon->SetTooltip(TrayTooltipWithNote(TrayTooltipText(ApplicationTitleText, FTrayCounts), FTrayNote));
}

void TConfigF::ShowTrayIcon() { ShowTrayIconOrRetry(); }

void TConfigF::RemoveTrayServiceItems() {
  for (int index = GetMenuItemCount(pmTray.Get()) - 1; index >= design::FirstTrayServiceItem; --index) {
    DeleteMenu(pmTray.Get(), static_cast<UINT>(index), MF_BYPOSITION);
    FAccessibleNames.ClearMenuItemName(pmTray.Get(), index);
  }
  FTrayItems.clear();
  FTrayItemCaptions.clear();
}

void TConfigF::NameTrayItem(std::size_t index, TServiceStatus picture) {
  FAccessibleNames.SetMenuItemName(pmTray.Get(), design::FirstTrayServiceItem + static_cast<int>(index),
                         WideFromUtf8(ServiceInWords(FTrayItemCaptions[index], {}, picture)));
}

void TConfigF::AppendTrayServiceItem(TTrayItemId id, const std::string& caption, TServiceStatus picture) {
  std::wstring text = WideFromUtf8(LiteralMenuCaption(caption));
  MENUITEMINFOW item{};
  item.cbSize = sizeof(item);
  item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_BITMAP;
  item.fType = MFT_STRING;
  item.wID = FirstTrayItemCommand + static_cast<UINT>(FTrayItems.size());
  item.dwTypeData = text.data();
  // The bitmaps belong to ilSquare; the menu only shows them.
  item.hbmpItem = ilSquare.MenuBitmap(picture);
  if (!InsertMenuItemW(pmTray.Get(), static_cast<UINT>(GetMenuItemCount(pmTray.Get())), TRUE, &item))
    throw std::runtime_error("Cannot add an item to the tray menu");
  FTrayItems.push_back(id);
  FTrayItemCaptions.push_back(caption);
  NameTrayItem(FTrayItems.size() - 1, picture);
}

void TConfigF::SetTrayServiceItemPicture(TTrayItemId id, TServiceStatus picture) {
  for (std::size_t position = 0; position < FTrayItems.size(); ++position) {
    if (FTrayItems[position] != id) continue;
    MENUITEMINFOW item{};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_BITMAP;
    item.hbmpItem = ilSquare.MenuBitmap(picture);
    SetMenuItemInfoW(pmTray.Get(), FirstTrayItemCommand + static_cast<UINT>(position), FALSE, &item);
    NameTrayItem(position, picture);
    return;
  }
}

// Never coalesced with other timers, which would let it fire late by up to a tolerance of Windows'
// own choosing; set again with the same id, the timer starts its interval afresh.
void TConfigF::RestartCheckTimer() {
  tmVerify = SetCoalescableTimer(FWindow.Get(), VerifyTimerId, design::CheckIntervalMs, nullptr, TIMERV_NO_COALESCING);
}

// Windows' manager calls back instead (see ManagerCallbacksRan): there is no descriptor to watch.
void TConfigF::WatchPushDescriptors(const std::vector<TPushDescriptor>&) {}

void TConfigF::QueuePushRefresh(int milliseconds) {
  SetCoalescableTimer(FWindow.Get(), PushRefreshTimerId, static_cast<UINT>(milliseconds), nullptr, TIMERV_NO_COALESCING);
}

void TConfigF::QueueTick() { PostMessageW(FWindow.Get(), TickMessage, 0, 0); }

void TConfigF::QueueHeldTickDeadline(int milliseconds, std::uint64_t hold) {
  // A later hold replaces the earlier one's deadline, which the rules would ignore anyway.
  FHeldTickHold = hold;
  SetTimer(FWindow.Get(), HeldTickTimerId, static_cast<UINT>(milliseconds), nullptr);
}

// The tray menu is the program's own popup menu, whose modal loop always ends with its closing.
bool TConfigF::TrayMenuCloseAlwaysReported() const { return true; }

bool TConfigF::NotificationAreaAvailable() const { return TrayIcon && TrayIcon->Shown(); }

// The taskbar button belongs to the application-level window, which is never to be seen; the main
// window, owned by it, has none of its own unless it asks for one.
void TConfigF::HideTaskbarButton() {
  ShowWindow(FApplicationWindow, SW_HIDE);
  const LONG_PTR exStyle = GetWindowLongPtrW(FWindow.Get(), GWL_EXSTYLE);
  if ((exStyle & WS_EX_APPWINDOW) != 0) SetWindowLongPtrW(FWindow.Get(), GWL_EXSTYLE, exStyle & ~WS_EX_APPWINDOW);
}

// Without a notification area the window is reached through a taskbar button of its own (shown with
// the window from its next show on).
void TConfigF::ShowTaskbarButton() {
  const LONG_PTR exStyle = GetWindowLongPtrW(FWindow.Get(), GWL_EXSTYLE);
  SetWindowLongPtrW(FWindow.Get(), GWL_EXSTYLE, exStyle | WS_EX_APPWINDOW);
}

void TConfigF::QueueShowRefresh() { PostMessageW(FWindow.Get(), ShowRefreshMessage, 0, 0); }

void TConfigF::ShowMainWindow() {
  // Showing a hidden window sends WM_SHOWWINDOW, whose handling runs the show event. A window hidden
  // as minimized comes back at its normal size: the user gets it back to work with.
  if (!IsWindowVisible(FWindow.Get()))
    ShowWindow(FWindow.Get(), FMinimizedRecorded || IsIconic(FWindow.Get()) ? SW_SHOWNORMAL : SW_SHOW);
}

void TConfigF::HideMainWindow() { ShowWindow(FWindow.Get(), SW_HIDE); }

// A hidden window cannot be minimized without being shown; the record is kept here instead, and the
// window comes back at its normal size when restored.
void TConfigF::SetMainWindowMinimized() { FMinimizedRecorded = true; }

void TConfigF::ShowMainWindowMinimized() {
  if (!IsWindowVisible(FWindow.Get())) ShowWindow(FWindow.Get(), SW_SHOWMINNOACTIVE);
  FMinimizedRecorded = false;
}

void TConfigF::BeginWait() {
  if (FWaitDepth++ == 0) FCursorBeforeWait = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void TConfigF::EndWait() {
  if (FWaitDepth > 0 && --FWaitDepth == 0) SetCursor(FCursorBeforeWait);
}

void TConfigF::RestoreApplication() {
  if (IsIconic(FWindow.Get())) ShowWindow(FWindow.Get(), SW_RESTORE);
  FMinimizedRecorded = false;
}

void TConfigF::BringToFront() {
  HWND front = GetLastActivePopup(FWindow.Get());
  SetForegroundWindow(front);
  BringWindowToTop(front);
}

void TConfigF::RunAddServiceDialog(TServices& services) {
  TAddServiceF::AddService(services, FWindow.Get());
  // Back to the list, where the rows' rebuild gives the user's row back.
  if (IsWindowVisible(FWindow.Get())) SetFocus(ListView1);
}

void TConfigF::ReportError(const std::string& text) { FReports.Post(FWindow.Get(), text); }

// --- Messages -----------------------------------------------------------------------------------

LRESULT CALLBACK TConfigF::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win32::DispatchToWindowObject(window, message, wParam, lParam, &TConfigF::HandleMessage, &TConfigF::FReports);
}

LRESULT TConfigF::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        // Minimized by other means than the minimize button (the window manager, for instance).
        FLogic.ApplicationEvents1Minimize();
        return 0;
      }
      LayOut();
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        // The application's minimize: the rules hide the window to the tray. Where they keep it (no
        // notification area), it is minimized as usual.
        FLogic.ApplicationEvents1Minimize();
        if (!IsWindowVisible(window)) return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_SHOWWINDOW:
      // lParam 0: this program showed the window itself (not an owner being restored).
      if (wParam != FALSE && lParam == 0) FLogic.FormShow();
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) FLogic.FormActivate();
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETFOCUS:
      if (ListView1 != nullptr) SetFocus(ListView1);
      return 0;
    case WM_CONTEXTMENU:
      // The column header is part of the list: a right click there opens the same menu.
      if (reinterpret_cast<HWND>(wParam) == ListView1 || reinterpret_cast<HWND>(wParam) == ListView_GetHeader(ListView1)) {
        OpenServiceMenu(lParam);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_COMMAND:
      if (LOWORD(wParam) == AddServiceCommand)
        FLogic.mnAddServiceClick();
      else if (LOWORD(wParam) == RemoveCommand)
        FLogic.mnRemoveClick();
      return 0;
    case WM_NOTIFY:
      return HandleNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_TIMER:
      if (wParam == VerifyTimerId)
        FLogic.tmVerifyTimer();
      else if (wParam == TrayRetryTimerId)
        ShowTrayIconOrRetry();
      else if (wParam == PushRefreshTimerId) {
        KillTimer(window, PushRefreshTimerId);
        FLogic.PushRefresh();
      } else if (wParam == HeldTickTimerId) {
        KillTimer(window, HeldTickTimerId);
        FLogic.HeldTickDeadline(FHeldTickHold);
      }
      return 0;
    case TrayCallbackMessage:
      // A click on the balloon of a notification does what "Configuration" does.
      if (LOWORD(lParam) == NIN_BALLOONUSERCLICK) {
        FLogic.N1Click();
        return 0;
      }
      // A menu request (the right button, or Shift+F10 and the menu key on the focused icon) opens the
      // menu, and so do Enter and Space on the focused icon (NIN_KEYSELECT): the keyboard's way to the
      // program. Left clicks, double clicks and selecting the icon by the mouse have no action.
      if (TrayIcon->Version4()) {
        const POINT icon{GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};
        if (LOWORD(lParam) == WM_CONTEXTMENU) OpenTrayMenu(icon);
        // The shell may tell one key press twice: a press told while the menu is open, or made before it
        // last closed, is the one that opened it.
        if (LOWORD(lParam) == NIN_KEYSELECT && !FTrayMenuShowing &&
            static_cast<LONG>(static_cast<DWORD>(GetMessageTime()) - FTrayMenuClosedAt) >= 0)
          OpenTrayMenu(icon);
      } else if (LOWORD(lParam) == WM_RBUTTONUP) {
        POINT pointer{};
        GetCursorPos(&pointer);
        OpenTrayMenu(pointer);
      }
      return 0;
    case TickMessage:
      FLogic.TrayMenuTick();
      return 0;
    case RowEditedMessage:
      if (static_cast<int>(wParam) < ListView_GetItemCount(ListView1)) NameRow(static_cast<int>(wParam));
      return 0;
    case ShowRefreshMessage:
      FLogic.ShowRefresh();
      return 0;
    case WM_SETCURSOR:
      // While the program waits on a service manager the pointer says so.
      if (FWaitDepth > 0 && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case win32::TPendingReports::Message:
      // Over the window the user works in. While that is hidden (in the tray) the report belongs to the
      // hidden application window: an owned window gets no taskbar button of its own, and a report
      // without an owner would.
      FReports.ShowNext(IsWindowVisible(window) ? GetLastActivePopup(window) : FApplicationWindow);
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      // The columns keep their share of the design (the last one then takes the rest in LayOut).
      const int from = FListDpi;
      const int to = HIWORD(wParam);
      for (int column = 0; column < static_cast<int>(design::Columns.size()) && from > 0; ++column)
        ListView_SetColumnWidth(ListView1, column, MulDiv(ListView_GetColumnWidth(ListView1, column), to, from));
      FListDpi = to;
      ApplyFont();
      ApplyPictureSize(to);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      KillTimer(window, VerifyTimerId);
      KillTimer(window, TrayRetryTimerId);
      KillTimer(window, HeldTickTimerId);
      KillTimer(window, PushRefreshTimerId);
      if (TrayIcon) TrayIcon->Remove();
      // The main window's closing ends the program.
      PostQuitMessage(0);
      return 0;
    default:
      if (message == win32::ShowMainWindowMessage() && message != 0) {
        // A later copy of this list was started: it ends, and this window comes forward instead.
        FLogic.N1Click();
        return 0;
      }
      if (message == FTaskbarCreatedMessage && FTaskbarCreatedMessage != 0) {
        // The shell's taskbar was created anew: the icon goes back in.
        const bool wasAvailable = TrayIcon->Shown();
        if (!TrayIcon->ShowAgain()) SetTimer(window, TrayRetryTimerId, TrayRetryIntervalMs, nullptr);
        TrayAvailabilityChanged(wasAvailable);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT TConfigF::HandleNotify(const NMHDR& header) {
  if (header.hwndFrom != ListView1) return 0;
  switch (header.code) {
    case LVN_BEGINLABELEDITW:
      return FALSE;  // the caption may be edited in place
    case LVN_ENDLABELEDITW: {
      // Only the text shown changes, until the next rebuild of the rows; no record or file is touched.
      // The row is heard under its new caption, once the list has taken it.
      const LVITEMW& edited = reinterpret_cast<const NMLVDISPINFOW&>(header).item;
      if (edited.pszText == nullptr) return FALSE;
      PostMessageW(FWindow.Get(), RowEditedMessage, static_cast<WPARAM>(edited.iItem), 0);
      return TRUE;
    }
    case LVN_GETINFOTIPW: {
      // The list view hands in its own buffer to fill.
      auto& tip = *reinterpret_cast<NMLVGETINFOTIPW*>(const_cast<NMHDR*>(&header));
      if (tip.iItem < 0 || static_cast<std::size_t>(tip.iItem) >= FRowTooltips.size() || tip.pszText == nullptr ||
          tip.cchTextMax <= 0)
        return 0;
      LVITEMW item{};
      item.mask = LVIF_IMAGE;
      item.iItem = tip.iItem;
      if (!ListView_GetItem(ListView1, &item)) return 0;
      // The row's state in words, read from its picture, and why it could not be read.
      const std::wstring tooltip = WideFromUtf8(
          RowTooltipText(static_cast<TServiceStatus>(item.iImage), FRowTooltips[static_cast<std::size_t>(tip.iItem)]));
      // A caption cut short comes in full (flags 0): the tooltip goes on a line under it.
      const std::wstring text =
          tip.dwFlags == 0 && tip.pszText[0] != L'\0' ? std::wstring(tip.pszText) + L"\n" + tooltip : tooltip;
      const std::size_t length = std::min(text.size(), static_cast<std::size_t>(tip.cchTextMax - 1));
      text.copy(tip.pszText, length);
      tip.pszText[length] = L'\0';
      return 0;
    }
    default: return 0;
  }
}

void TConfigF::OpenServiceMenu(LPARAM position) {
  POINT point{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
  if (position == -1) {
    // From the keyboard (Shift+F10, the menu key): at the row with the focus, or at the list's
    // top-left corner.
    RECT place{};
    const int row = ListView_GetNextItem(ListView1, -1, LVNI_FOCUSED);
    if (row >= 0 && ListView_GetItemRect(ListView1, row, &place, LVIR_LABEL))
      point = {place.left, place.bottom};
    else
      point = {0, 0};
    ClientToScreen(ListView1, &point);
  }
  // The chosen item arrives as WM_COMMAND, once the menu has gone.
  TrackPopupMenuEx(pmService.Get(), TPM_RIGHTBUTTON, point.x, point.y, FWindow.Get(), nullptr);
}

void TConfigF::OpenTrayMenu(POINT point) {
  // The menu closes when the user clicks elsewhere only if its window is in the foreground.
  SetForegroundWindow(FWindow.Get());
  FLogic.TrayMenuOpened();
  FTrayMenuShowing = true;
  const UINT command = static_cast<UINT>(TrackPopupMenuEx(pmTray.Get(), TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                                          point.x, point.y, FWindow.Get(), nullptr));
  FTrayMenuShowing = false;
  PostMessageW(FWindow.Get(), WM_NULL, 0, 0);
  FTrayMenuClosedAt = GetTickCount();
  FLogic.TrayMenuClosed();
  // Back to the notification area, unless the main window is what was asked for.
  if (command != ConfigurationCommand) TrayIcon->ReturnFocus();
  // Ticks held back while the menu was open are queued behind this: the click acts on the item the
  // user saw.
  HandleTrayCommand(command);
}

void TConfigF::HandleTrayCommand(UINT command) {
  if (command == ConfigurationCommand) {
    FLogic.N1Click();
    return;
  }
  if (command < FirstTrayItemCommand) return;
  const std::size_t position = command - FirstTrayItemCommand;
  if (position < FTrayItems.size()) FLogic.TrayServiceClick(FTrayItems[position]);
}

}  // namespace zelkor
