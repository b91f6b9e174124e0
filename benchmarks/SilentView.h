// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The view of the refresh benchmarks: the window's rules drive it, and it draws nothing.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ConfigView.h"

namespace zelkor {

// A forward declaration is enough, because the view only holds a pointer to the logic.
class TConfigLogic;

// A main window and tray that show nothing, but keep the tray items' ids so a click can be made.
class TSilentView : public TConfigView {
 public:
  // Set by the sessions to their own logic. No override in this class reads it.
  TConfigLogic* Logic = nullptr;
  // Tray item ids in the order they were appended. The list is cleared whenever the tray items are
  // removed, so it always matches the latest menu. A click takes at(0), which throws if the menu
  // is empty.
  std::vector<TTrayItemId> TrayItems;

  void ClearRows() override {}
  void AppendRow(const std::string&, const std::string&, const std::string&, TServiceStatus) override {}
  void SetLastRowTooltip(const std::string&) override {}
  // There is never a selected or current row, so restoring the row choice has nothing to restore.
  std::optional<int> SelectedRow() const override { return std::nullopt; }
  std::optional<int> CurrentRow() const override { return std::nullopt; }
  void RestoreRowChoice(std::optional<int>, std::optional<int>) override {}
  // Fixed figures of four columns at 100, a minimum of 20 and an outer width of 600, so column
  // sizing works on constants instead of a real window.
  int ColumnCount() const override { return 4; }
  int ColumnWidth(int) const override { return 100; }
  void SetColumnWidth(int, int) override {}
  int MinimumColumnWidth() const override { return 20; }
  int ListOuterWidth() const override { return 600; }
  void SetTrayPicture(TServiceStatus) override {}
  void SetTrayStateCounts(const TStateCounts&) override {}
  void SetTrayNote(const std::string&) override {}
  void ShowTrayIcon() override {}
  void RemoveTrayServiceItems() override { TrayItems.clear(); }
  void AppendTrayServiceItem(TTrayItemId id, const std::string&, TServiceStatus) override { TrayItems.push_back(id); }
  void SetTrayServiceItemPicture(TTrayItemId, TServiceStatus) override {}
  void ShowNotification(const std::string&, const std::string&, TServiceStatus) override {}
  // Queued ticks, timers and push watches are all dropped. The benchmarks call ShowRefresh and
  // tmVerifyTimer themselves.
  void QueueTick() override {}
  void RestartCheckTimer() override {}
  void WatchPushDescriptors(const std::vector<TPushDescriptor>&) override {}
  void QueuePushRefresh(int) override {}
  void QueueHeldTickDeadline(int, std::uint64_t) override {}
  // Both report true, so any logic that depends on them follows the branch where the tray and
  // notification area are present.
  bool TrayMenuCloseAlwaysReported() const override { return true; }
  bool NotificationAreaAvailable() const override { return true; }
  void HideTaskbarButton() override {}
  void ShowTaskbarButton() override {}
  void QueueShowRefresh() override {}
  void ShowMainWindow() override {}
  void HideMainWindow() override {}
  void SetMainWindowMinimized() override {}
  void ShowMainWindowMinimized() override {}
  void RestoreApplication() override {}
  void BringToFront() override {}
  void BeginWait() override {}
  void EndWait() override {}
  void RunAddServiceDialog(TServices&) override {}
  // The only override that prints, and it writes to stderr so that stdout keeps just the result
  // lines that scripts read.
  void ReportError(const std::string& text) override { std::fprintf(stderr, "reported: %s\n", text.c_str()); }
};

}  // namespace zelkor
