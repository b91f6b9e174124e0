// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window's rules ask of a toolkit: its list, its tray icon and tray menu, the window's
// own showing and hiding, the add-services dialog and the error report. A toolkit implements this and
// decides nothing itself; the rules live in TConfigLogic.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Service.h"
#include "StateWords.h"
#include "ServiceUtils.h"

namespace zelkor {

class TServices;

// Names one per-service item of the tray menu for as long as it is in the menu. A rebuild gives the
// new items new ids, so a click that arrives for a discarded item is recognised and ignored.
using TTrayItemId = std::uint64_t;

class TConfigView {
 public:
  virtual ~TConfigView() = default;

  // ListView1. Rows are appended in order; the rules keep which record each row shows.
  virtual void ClearRows() = 0;
  virtual void AppendRow(const std::string& caption, const std::string& machine, const std::string& path,
                         TServiceStatus picture) = 0;
  // The line the tooltip of the row last appended shows under its state word (RowTooltipText): why
  // its state could not be read, as TroubleTexts.h words it ("" for none).
  virtual void SetLastRowTooltip(const std::string& text) = 0;
  // The index of the one selected row, or nothing.
  virtual std::optional<int> SelectedRow() const = 0;
  // The index of the row that has the keyboard focus (the list's current row), or nothing.
  virtual std::optional<int> CurrentRow() const = 0;
  // After the rows were built again: selects that row and gives the keyboard focus to that one (each
  // may be none), as the user had left them, without acting as a choice of the user's would.
  virtual void RestoreRowChoice(std::optional<int> selected, std::optional<int> current) = 0;
  virtual int ColumnCount() const = 0;
  // As the control shows it, a width the user has dragged included.
  virtual int ColumnWidth(int column) const = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
  // The smallest width the toolkit lets a column have (so it can still be found and dragged).
  virtual int MinimumColumnWidth() const = 0;
  // The list view's own outer width, borders included.
  virtual int ListOuterWidth() const = 0;

  // TrayIcon and pmTray. The fixed items ("Configuration", the separator) are the toolkit's own.
  virtual void SetTrayPicture(TServiceStatus picture) = 0;
  // With every new picture: how many watched services run, for the icon's tooltip (TrayTooltipText).
  virtual void SetTrayStateCounts(const TStateCounts& counts) = 0;
  // The line the tray icon's tooltip shows under the title ("" for none); see TrayTooltipText.
  virtual void SetTrayNote(const std::string& note) = 0;
  virtual void ShowTrayIcon() = 0;
  // Removes and discards every per-service item (items 2 and on), from the last down.
  virtual void RemoveTrayServiceItems() = 0;
  // Appends a per-service item whose click the toolkit delivers as TrayServiceClick(id). The caption is
  // shown literally ("&" marks no mnemonic).
  virtual void AppendTrayServiceItem(TTrayItemId id, const std::string& caption, TServiceStatus picture) = 0;
  virtual void SetTrayServiceItemPicture(TTrayItemId id, TServiceStatus picture) = 0;
  // Starts tmVerify's interval afresh, so that the next tick comes one whole interval from now. A
  // tick's refresh does this just after it took the moment its answers are stamped with: the next
  // tick then finds every one of them due, however its own event was delayed.
  virtual void RestartCheckTimer() = 0;
  // Watches these descriptors in the event loop, in place of those given before, and delivers
  // ManagerPushed() whenever one is ready (to read, or with Write to write). Where changes arrive
  // otherwise (Windows' callbacks), the toolkit delivers ManagerPushed() after they ran.
  virtual void WatchPushDescriptors(const std::vector<TPushDescriptor>& descriptors) = 0;
  // Delivers PushRefresh() after about this many milliseconds (a single shot).
  virtual void QueuePushRefresh(int milliseconds) = 0;
  // Delivers TrayMenuTick() once the events already waiting (such as the click that closed the menu)
  // have been handled, including a click a tray host sends just after telling that its menu closed.
  virtual void QueueTick() = 0;
  // Delivers HeldTickDeadline(hold) after about this many milliseconds (a single shot). Earlier
  // requests stay as they are; the rules tell a stale one by its hold.
  virtual void QueueHeldTickDeadline(int milliseconds, std::uint64_t hold) = 0;
  // A desktop notification with the application's title, the body (one line per "\n") and the state
  // picture; a click on it the toolkit delivers as N1Click(). Never waits on the desktop.
  virtual void ShowNotification(const std::string& title, const std::string& body, TServiceStatus picture) = 0;
  // Whether the tray's menu always reports its closing (a menu of the program's own). A StatusNotifier
  // host draws the menu itself, and some never say that it was dismissed.
  virtual bool TrayMenuCloseAlwaysReported() const = 0;

  // The main window.
  virtual bool NotificationAreaAvailable() const = 0;
  virtual void HideTaskbarButton() = 0;
  // Gives the window its taskbar button back (the notification area has gone).
  virtual void ShowTaskbarButton() = 0;
  // Delivers ShowRefresh() once the event loop runs, so the window and the tray icon are on the
  // screen before the first state question, which may wait on an unreachable machine.
  virtual void QueueShowRefresh() = 0;
  // Shows the main window; when it was hidden the toolkit raises its show event (FormShow).
  virtual void ShowMainWindow() = 0;
  virtual void HideMainWindow() = 0;
  // Records the hidden main window as minimized.
  virtual void SetMainWindowMinimized() = 0;
  // Shows the hidden main window minimized, with its taskbar button; the toolkit raises its show event.
  virtual void ShowMainWindowMinimized() = 0;
  // Restores the application when it is minimized; nothing otherwise.
  virtual void RestoreApplication() = 0;
  virtual void BringToFront() = 0;

  // The program waits on a service manager: the pointer shows it, in nested pairs.
  virtual void BeginWait() = 0;
  virtual void EndWait() = 0;

  // Runs the add-services dialog modally over the collection (it adds what the user picked); an
  // error raised while handing over travels on.
  virtual void RunAddServiceDialog(TServices& services) = 0;
  // The standard error report: a message box captioned with the application title, this text, an
  // error symbol and OK. Never shown from inside the failing handler's own stack of nested loops.
  virtual void ReportError(const std::string& text) = 0;
};

}  // namespace zelkor
