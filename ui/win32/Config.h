// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window of the Windows build, ConfigF: the list of watched services with its context menu,
// and the tray icon, tray menu and periodic check that keep the program reachable from the
// notification area. Messages become calls of TConfigLogic; its requests become controls.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ConfigLogic.h"
#include "ConfigView.h"
#include "Handles.h"
#include "AccessibleNames.h"
#include "PendingReports.h"
#include "StatePictures.h"
#include "TrayIcon.h"

namespace zelkor {

class TConfigF final : public TConfigView {
 public:
  // A hidden main window owned by the application-level window (which holds the taskbar button, so
  // the main window never gets one), with its tray icon (shown at once), tray menu and timer.
  explicit TConfigF(HWND applicationWindow);
  ~TConfigF() override;
  TConfigF(const TConfigF&) = delete;
  TConfigF& operator=(const TConfigF&) = delete;

  // Shows the window as the message loop does at start-up (its show event builds the collection).
  void Show();

  HWND Window() const { return FWindow.Get(); }
  HWND ListView() const { return ListView1; }
  HMENU TrayMenu() const { return pmTray.Get(); }
  TConfigLogic& Logic() { return FLogic; }
  const win32::TStatePictures& StatePictures() const { return ilSquare; }
  // Whether the shell took the icon at notify-icon version 4 (see TTrayIcon::Version4).
  bool TrayIconVersion4() const;
  // The tray icon, for the tests that read what it handed the shell.
  const win32::TTrayIcon& Tray() const { return *TrayIcon; }
  // The accessible names given to the tray menu's items and the list, for the tests.
  const win32::TAccessibleNames& AccessibleNames() const { return FAccessibleNames; }

  // TConfigView
  void ClearRows() override;
  void AppendRow(const std::string& caption, const std::string& machine, const std::string& path,
                 TServiceStatus picture) override;
  std::optional<int> SelectedRow() const override;
  std::optional<int> CurrentRow() const override;
  void RestoreRowChoice(std::optional<int> selected, std::optional<int> current) override;
  int ColumnCount() const override;
  int ColumnWidth(int column) const override;
  void SetColumnWidth(int column, int width) override;
  int MinimumColumnWidth() const override;
  int ListOuterWidth() const override;
  void SetLastRowTooltip(const std::string& text) override;
  void SetTrayPicture(TServiceStatus picture) override;
  void SetTrayStateCounts(const TStateCounts& counts) override;
  void SetTrayNote(const std::string& note) override;
  void UpdateTrayTooltip();
  void ShowTrayIcon() override;
  void RemoveTrayServiceItems() override;
  void AppendTrayServiceItem(TTrayItemId id, const std::string& caption, TServiceStatus picture) override;
  void SetTrayServiceItemPicture(TTrayItemId id, TServiceStatus picture) override;
  void ShowNotification(const std::string& title, const std::string& body, TServiceStatus picture) override;
  void QueueTick() override;
  void RestartCheckTimer() override;
  void WatchPushDescriptors(const std::vector<TPushDescriptor>& descriptors) override;
  void QueuePushRefresh(int milliseconds) override;
  void QueueHeldTickDeadline(int milliseconds, std::uint64_t hold) override;
  bool TrayMenuCloseAlwaysReported() const override;
  bool NotificationAreaAvailable() const override;
  void HideTaskbarButton() override;
  void ShowTaskbarButton() override;
  void QueueShowRefresh() override;
  void ShowMainWindow() override;
  void HideMainWindow() override;
  void SetMainWindowMinimized() override;
  void ShowMainWindowMinimized() override;
  void RestoreApplication() override;
  void BringToFront() override;
  void BeginWait() override;
  void EndWait() override;
  void RunAddServiceDialog(TServices& services) override;
  void ReportError(const std::string& text) override;

  // The private messages and commands, for the tests that drive the window as the user would.
  static constexpr UINT TrayCallbackMessage = WM_APP + 1;
  static constexpr UINT TickMessage = WM_APP + 2;
  static constexpr UINT ShowRefreshMessage = WM_APP + 3;
  static constexpr UINT RowEditedMessage = WM_APP + 4;  // wParam: the row whose caption was edited
  static constexpr WORD ConfigurationCommand = 0x100;  // N1
  static constexpr WORD AddServiceCommand = 0x101;     // mnAddService
  static constexpr WORD RemoveCommand = 0x102;         // mnRemove
  static constexpr WORD FirstTrayItemCommand = 0x1000; // the per-service items, by position

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleNotify(const NMHDR& header);
  void CreateListView();
  void CreateMenus();
  void ApplyFont();
  // The state pictures at this resolution of the window, given to the list, the tray icon and the menu.
  void ApplyPictureSize(int dpi);
  void LayOut();
  // At the icon (where the shell says it is, or at the pointer).
  void OpenTrayMenu(POINT point);
  void HandleTrayCommand(UINT command);
  // The item's accessible name: its caption and its state in words.
  void NameTrayItem(std::size_t index, TServiceStatus picture);
  void NameRow(int row);
  void OpenServiceMenu(LPARAM position);
  // Puts the icon in, or tries again later; tells the rules when the notification area came or went.
  void ShowTrayIconOrRetry();
  void TrayAvailabilityChanged(bool wasAvailable);
  int Dpi() const;

  HWND FApplicationWindow;
  win32::TOwnedWindow FWindow;
  win32::TOwnedFont FFont;
  win32::TOwnedIcon FBigIcon;
  win32::TOwnedIcon FSmallIcon;
  UINT FTaskbarCreatedMessage;

  // The window's members, under the names of its design.
  win32::TOwnedMenu pmTray;
  std::unique_ptr<win32::TTrayIcon> TrayIcon;
  // At the sizes of the screens' small icons: the list's for the window's resolution, the tray's for
  // the system's (where the notification area is); made again when the window's resolution changes.
  win32::TStatePictures ilSquare;
  HWND ListView1 = nullptr;
  win32::TOwnedMenu pmService;
  UINT_PTR tmVerify = 0;
  // The hold whose deadline the held-tick timer is counting down.
  std::uint64_t FHeldTickHold = 0;

  // The tray item ids of the per-service items, in menu order from item 2 on, and their captions.
  std::vector<TTrayItemId> FTrayItems;
  std::vector<std::string> FTrayItemCaptions;
  win32::TAccessibleNames FAccessibleNames;
  // The tray menu is open, and when it last closed (GetTickCount): to tell a key press the shell
  // reports twice.
  bool FTrayMenuShowing = false;
  DWORD FTrayMenuClosedAt = 0;
  // Each row's tooltip, shown as the list's info tip, in the order of the rows.
  std::vector<std::string> FRowTooltips;
  TServiceStatus FTrayPicture = ssUnknown;
  // What the tray icon's tooltip is made of, kept for an icon made again.
  TStateCounts FTrayCounts;
  std::string FTrayNote;
  SIZE FListSize{};
  // The minimize handler hid the window and recorded it as minimized; "Configuration" restores it.
  bool FMinimizedRecorded = false;
  int FWaitDepth = 0;
  int FListDpi = 0;  // the resolution the list's columns were last sized for
  HCURSOR FCursorBeforeWait = nullptr;
  win32::TPendingReports FReports;
  // Last: it goes first, while the controls it speaks to are still there.
  TConfigLogic FLogic{*this};
};

}  // namespace zelkor
