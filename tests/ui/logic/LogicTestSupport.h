// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests of the windows' rules stand on: a working directory of their own, a fake service
// manager, a settable clock, and recording views that stand in for a toolkit.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AddServiceView.h"
#include "Clock.h"
#include "ConfigLogic.h"
#include "FakeServiceManager.h"
#include "Services.h"
#include "WatchedList.h"
#include "TemporaryDirectory.h"

namespace zelkor::testing {

class TLogicEnvironment {
 public:
  TLogicEnvironment() : FCurrent(FDirectory.Path()), FManagerInPlace(Manager), FClockInPlace([this] { return Now; }) {}

  // Writes "services.xml" the way the program itself does.
  static void WriteWatchedList(const std::vector<TWatched>& services) { testing::WriteWatchedList(services); }

  void AddLocal(const std::string& name, std::uint32_t state, const std::string& path = {}) {
    Manager.AddService("", name, state, name + " display", path);
  }
  void AdvanceSeconds(double seconds) { Now += seconds / 86400.0; }
  std::size_t PathQuestions() const { return Manager.CountServiceOpens(sc::ServiceQueryConfig); }
  std::size_t StateQuestions() const { return Manager.CountCalls("QueryStatus"); }
  std::string File(const std::string& name) const { return FDirectory.File(name); }

  TFakeServiceManager Manager;
  TDateTime Now = EncodeDateTime(2026, 12, 12, 8, 0, 0, 0);

 private:
  TTemporaryDirectory FDirectory;
  TScopedCurrentDirectory FCurrent;
  TScopedServiceManager FManagerInPlace;
  TScopedClock FClockInPlace;
};

// A main window that remembers what it was asked to show. Its show raises FormShow like a toolkit's.
class TRecordingConfigView : public TConfigView {
 public:
  struct TRow {
    std::string Caption, Machine, Path;
    TServiceStatus Picture;
    friend bool operator==(const TRow&, const TRow&) = default;
  };
  struct TNotification {
    std::string Title, Body;
    TServiceStatus Picture;
    friend bool operator==(const TNotification&, const TNotification&) = default;
  };
  struct TTrayItem {
    TTrayItemId Id;
    std::string Caption;
    TServiceStatus Picture;
  };

  // The rules this view drives (for the show event).
  TConfigLogic* Logic = nullptr;

  std::vector<TRow> Rows;
  // Each row's tooltip, in the order of Rows.
  std::vector<std::string> RowTooltips;
  std::string TrayNote;
  std::optional<int> Selected;
  std::optional<int> Current;
  std::vector<int> Widths{200, 100, 300};
  int OuterWidth = 659;
  int MinimumWidth = 20;
  TServiceStatus TrayPicture = ssUnknown;
  TStateCounts TrayCounts;
  std::vector<TTrayItem> TrayItems;
  std::vector<TNotification> Notifications;
  std::size_t QueuedTicks = 0;
  std::size_t TimerRestarts = 0;
  // Each set of descriptors the rules asked to watch, and the delay of each queued push refresh.
  std::vector<std::vector<TPushDescriptor>> WatchedDescriptors;
  std::vector<int> PushRefreshDelays;
  // Each requested deadline of a held tick: its delay and its hold.
  std::vector<std::pair<int, std::uint64_t>> HeldTickDeadlines;
  bool MenuCloseAlwaysReported = false;
  std::size_t QueuedShowRefreshes = 0;
  bool TrayAvailable = true;
  std::size_t TaskbarHides = 0;
  std::size_t TaskbarShows = 0;
  bool Hidden = true;
  bool Minimized = false;
  // How many manager calls the recorder has seen so far (the fixture points it at its manager).
  std::function<std::size_t()> ManagerCallCount;
  std::size_t WaitDepth = 0;
  std::size_t BroughtToFront = 0;
  std::vector<std::string> Reports;
  // What the add-services dialog does with the collection while it is open.
  std::function<void(TServices&)> Dialog = [](TServices&) {};
  bool DialogWasOpen = false;

  std::vector<std::string> TrayCaptions() const {
    std::vector<std::string> captions;
    for (const TTrayItem& item : TrayItems) captions.push_back(item.Caption);
    return captions;
  }
  std::vector<std::string> TakeReports() { return std::exchange(Reports, {}); }
  // Runs the show's build the way the event loop would once it gets to it.
  void RunQueued() {
    while (QueuedShowRefreshes > 0) {
      --QueuedShowRefreshes;
      Logic->ShowRefresh();
    }
  }
  // Manager calls made while no wait was shown.
  std::size_t UnwaitedCalls() {
    NoteCalls(WaitDepth > 0);
    return FUnwaitedCalls;
  }

  // Like a list control, a rebuild loses the selection and the focus: the rules give them back.
  void ClearRows() override {
    Rows.clear();
    RowTooltips.clear();
    Selected.reset();
    Current.reset();
  }
  void AppendRow(const std::string& caption, const std::string& machine, const std::string& path,
                 TServiceStatus picture) override {
    Rows.push_back({caption, machine, path, picture});
    RowTooltips.emplace_back();
  }
  void SetLastRowTooltip(const std::string& text) override { RowTooltips.back() = text; }
  std::optional<int> SelectedRow() const override { return Selected; }
  std::optional<int> CurrentRow() const override { return Current; }
  void RestoreRowChoice(std::optional<int> selected, std::optional<int> current) override {
    Selected = selected;
    Current = current;
  }
  int ColumnCount() const override { return static_cast<int>(Widths.size()); }
  int ColumnWidth(int column) const override { return Widths.at(static_cast<std::size_t>(column)); }
  void SetColumnWidth(int column, int width) override { Widths.at(static_cast<std::size_t>(column)) = width; }
  int MinimumColumnWidth() const override { return MinimumWidth; }
  int ListOuterWidth() const override { return OuterWidth; }
  void SetTrayPicture(TServiceStatus picture) override { TrayPicture = picture; }
  void SetTrayStateCounts(const TStateCounts& counts) override { TrayCounts = counts; }
  void SetTrayNote(const std::string& note) override { TrayNote = note; }
  void ShowTrayIcon() override {}
  void RemoveTrayServiceItems() override { TrayItems.clear(); }
  void AppendTrayServiceItem(TTrayItemId id, const std::string& caption, TServiceStatus picture) override {
    TrayItems.push_back({id, caption, picture});
  }
  void SetTrayServiceItemPicture(TTrayItemId id, TServiceStatus picture) override {
    for (TTrayItem& item : TrayItems)
      if (item.Id == id) item.Picture = picture;
  }
  void ShowNotification(const std::string& title, const std::string& body, TServiceStatus picture) override {
    Notifications.push_back({title, body, picture});
  }
  void QueueTick() override { ++QueuedTicks; }
  void RestartCheckTimer() override { ++TimerRestarts; }
  void WatchPushDescriptors(const std::vector<TPushDescriptor>& descriptors) override {
    WatchedDescriptors.push_back(descriptors);
  }
  void QueuePushRefresh(int milliseconds) override { PushRefreshDelays.push_back(milliseconds); }
  void QueueHeldTickDeadline(int milliseconds, std::uint64_t hold) override {
    HeldTickDeadlines.emplace_back(milliseconds, hold);
  }
  bool TrayMenuCloseAlwaysReported() const override { return MenuCloseAlwaysReported; }
  bool NotificationAreaAvailable() const override { return TrayAvailable; }
  void HideTaskbarButton() override { ++TaskbarHides; }
  void ShowTaskbarButton() override { ++TaskbarShows; }
  void QueueShowRefresh() override { ++QueuedShowRefreshes; }
  void ShowMainWindowMinimized() override {
    if (!Hidden) return;
    Hidden = false;
    Minimized = true;
    Logic->FormShow();
  }
  void BeginWait() override {
    NoteCalls(WaitDepth > 0);
    ++WaitDepth;
  }
  void EndWait() override {
    NoteCalls(true);
    --WaitDepth;
  }
  void ShowMainWindow() override {
    if (!Hidden) return;
    Hidden = false;
    Minimized = false;
    Logic->FormShow();
  }
  void HideMainWindow() override { Hidden = true; }
  void SetMainWindowMinimized() override { Minimized = true; }
  void RestoreApplication() override { Minimized = false; }
  void BringToFront() override { ++BroughtToFront; }
  void RunAddServiceDialog(TServices& services) override {
    DialogWasOpen = true;
    Dialog(services);
  }
  void ReportError(const std::string& text) override { Reports.push_back(text); }

 private:
  void NoteCalls(bool waiting) {
    const std::size_t now = ManagerCallCount ? ManagerCallCount() : 0;
    if (now < FCallsSeen) FCallsSeen = 0;  // the test cleared its record
    if (!waiting) FUnwaitedCalls += now - FCallsSeen;
    FCallsSeen = now;
  }
  std::size_t FCallsSeen = 0;
  std::size_t FUnwaitedCalls = 0;
};

}  // namespace zelkor::testing
