// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfigLogic.h"

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <utility>

#include "ErrorReportText.h"
#include "HeldHandlers.h"
#include "MachineBackoff.h"
#include "RefreshReadings.h"
#include "Services.h"
#include "SignInKeeper.h"
#include "StateWords.h"
#include "TroubleTexts.h"
#include "ZelkorError.h"

namespace zelkor {
namespace {

// Shows the wait for as long as a handler may be asking a service manager, on every path out.
class TWaitGuard {
 public:
  explicit TWaitGuard(TConfigView& view) : FView(view) { FView.BeginWait(); }
  ~TWaitGuard() { FView.EndWait(); }
  TWaitGuard(const TWaitGuard&) = delete;
  TWaitGuard& operator=(const TWaitGuard&) = delete;

 private:
  TConfigView& FView;
};

}  // namespace

TConfigLogic::TConfigLogic(TConfigView& view) : FView(view) {}

// The view keeps no reference to a record, so the collection may simply go. The managers stop
// telling changes nobody takes any more.
TConfigLogic::~TConfigLogic() {
  DropHeldHandlers(this);
  if (FWatched.empty()) return;
  try {
    WatchServiceChanges({});
  } catch (...) {
    // Nothing is left to report to at this point.
  }
}

void TConfigLogic::Run(const std::function<void()>& handler) {
  // A handler that comes while another one waits for the keyring runs once that wait has ended.
  if (HandlersHeld()) {
    HoldHandler(this, [this, handler] { Run(handler); });
    return;
  }
  RunHandler([this](const std::string& text) { FView.ReportError(text); }, handler);
}

// Without a notification area the taskbar button is the only way back to a minimized window, so it
// is hidden only when there is a tray to reach the program through.
void TConfigLogic::HideTaskbarButtonWhenTrayed() {
  if (FView.NotificationAreaAvailable()) FView.HideTaskbarButton();
}

void TConfigLogic::FormShow() {
  Run([this] {
    FHiddenInTray = false;
    HideTaskbarButtonWhenTrayed();
    if (FShowRefreshPending) return;
    FShowRefreshPending = true;
    FView.QueueShowRefresh();
  });
}

// Until it runs, the collection of an earlier show (or none) stays in place: a tick or a click in
// between acts on records that are still alive.
void TConfigLogic::ShowRefresh() {
  Run([this] { RunPendingShowRefresh(); });
}

void TConfigLogic::RunPendingShowRefresh() {
  if (!std::exchange(FShowRefreshPending, false)) return;
  const TWaitGuard wait(FView);
  if (std::exchange(FShownBefore, true)) {
    ReplaceServices();
    return;
  }
  // The first show is the user's own action: a Windows machine of the list that refused it asks
  // for a sign-in, and is read again at once once the user signed in.
  bool built = false;
  RunUserAction(
      [this, &built] {
        if (!std::exchange(built, true)) {
          ReplaceServices();
          return;
        }
        const TRefreshReadings readings(FServices.get());
        FNotices.RetakeBaseline();
        RefreshServiceList(readings);
        RebuildTrayMenu();
      },
      [this](const std::string& machine) { ForgetStatusOf(machine); });
}

void TConfigLogic::ForgetStatusOf(const std::string& machine) {
  if (!FServices) return;
  for (int index = 0; index < FServices->Count(); ++index) {
    TService& service = *FServices->Items(index);
    if (service.Machine() == machine) service.ForgetStatus();
  }
}

TService* TConfigLogic::FindRecord(const std::string& machine, const std::string& serviceName) const {
  if (!FServices) return nullptr;
  for (int index = 0; index < FServices->Count(); ++index) {
    TService* service = FServices->Items(index);
    if (service->Machine() == machine && service->ServiceName() == serviceName) return service;
  }
  return nullptr;
}

void TConfigLogic::FormActivate() {
  Run([this] { HideTaskbarButtonWhenTrayed(); });
}

void TConfigLogic::ReplaceServices() {
  std::unique_ptr<TServices> fresh;
  try {
    fresh = std::make_unique<TServices>();
  } catch (const std::exception& error) {
    // The collection on show stays; without one, add and remove repeat this error instead of acting,
    // so an unreadable file is never overwritten.
    if (!FServices) FLoadError = error.what();
    throw;
  }
  FLoadError.clear();
  // The replaced collection lives until no row and no tray item stands for its records any more.
  const std::unique_ptr<TServices> replaced = std::exchange(FServices, std::move(fresh));
  try {
    const TRefreshReadings readings(FServices.get());
    RefreshServiceList(readings);
    RebuildTrayMenu();
  } catch (...) {
    ClearRowsAndTrayItems();
    throw;
  }
}

TServices& TConfigLogic::LoadedServices() const {
  if (!FServices) throw TZelkorError(FLoadError);
  return *FServices;
}

void TConfigLogic::ClearRowsAndTrayItems() {
  FView.ClearRows();
  FRows.clear();
  FRowKeys.clear();
  FView.RemoveTrayServiceItems();
  FTrayItems.clear();
}

std::optional<TConfigLogic::TRowKey> TConfigLogic::KeyOfRow(std::optional<int> row) const {
  if (!row || *row < 0 || *row >= static_cast<int>(FRowKeys.size())) return std::nullopt;
  return FRowKeys[static_cast<std::size_t>(*row)];
}

std::optional<int> TConfigLogic::RowOfKey(const std::optional<TRowKey>& key) const {
  if (!key) return std::nullopt;
  const auto found = std::find(FRowKeys.begin(), FRowKeys.end(), *key);
  if (found == FRowKeys.end()) return std::nullopt;
  return static_cast<int>(found - FRowKeys.begin());
}

void TConfigLogic::RefreshServiceList(const TRefreshReadings& readings) {
  RefreshServiceList([&readings](const TService& service) { return readings.ExeName(service); },
                     [&readings](const TService& service) { return readings.StateNews(service); });
}

void TConfigLogic::RefreshServiceList(const std::function<std::string(const TService&)>& pathOf,
                                      const std::function<TStateNews(const TService&)>& newsOf) {
  // Every refresh builds the rows anew. The user's chosen row must survive it: a "Remove" or a key
  // press after the periodic check acts on the service the user chose, and on no other (a service
  // that has gone leaves no selection rather than moving it to its neighbour).
  const std::optional<TRowKey> selected = KeyOfRow(FView.SelectedRow());
  const std::optional<TRowKey> current = KeyOfRow(FView.CurrentRow());
  FView.ClearRows();
  FRows.clear();
  FRowKeys.clear();
  if (!FServices) return;
  std::vector<TNoticeReading> read;
  int unread = 0;
  std::map<std::pair<std::string, std::string>, std::string> paths;
  for (int index = 0; index < FServices->Count(); ++index) {
    TService& service = *FServices->Items(index);
    const std::string path = pathOf(service);
    paths[{service.Machine(), service.ServiceName()}] = path;
    const TServiceStatus picture = service.ServiceStatus();
    const std::pair<std::string, std::string> key{service.Machine(), service.ServiceName()};
    if (const auto news = newsOf(service)) {
      if (*news)
        FUnread[key] = **news;
      else
        FUnread.erase(key);
    }
    const auto trouble = FUnread.find(key);
    std::optional<TManagerTrouble> why;
    if (trouble != FUnread.end()) why = trouble->second;
    FView.AppendRow(service.ServiceDescription(), service.Machine(), path, picture);
    FView.SetLastRowTooltip(RowTroubleText({why}));
    if (why) ++unread;
    FRows.push_back(&service);
    FRowKeys.push_back({service.Machine(), service.ServiceName()});
    read.push_back({service.Machine(), service.ServiceName(), service.ServiceDescription(), picture, why});
  }
  FView.RestoreRowChoice(RowOfKey(selected), RowOfKey(current));
  const TServiceStatus overall = FServices->GetAllStatus();
  FView.SetTrayPicture(overall);
  TStateCounts counts;
  counts.Watched = static_cast<int>(read.size());
  counts.Running = static_cast<int>(
      std::count_if(read.begin(), read.end(), [](const TNoticeReading& reading) { return reading.Status == ssActive; }));
  FView.SetTrayStateCounts(counts);
  FView.SetTrayNote(UnreadCountText(unread));
  // A machine whose pause began in this refresh is told once, in place of its services.
  const std::optional<std::string> notice =
      FNotices.Refresh(read, CurrentMachineBackoff().TakeNewlyPaused(), LocalNow());
  if (notice) FView.ShowNotification(ApplicationTitleText, *notice, overall);
  FLastPaths = std::move(paths);
  KeepPushInStep();
}

void TConfigLogic::KeepPushInStep() {
  std::vector<TWatchedService> watched;
  if (FServices) {
    for (int index = 0; index < FServices->Count(); ++index) {
      const TService& service = *FServices->Items(index);
      watched.push_back({service.Machine(), service.ServiceName()});
    }
  }
  // Told every time even when the list is the same: a connection may have been made anew since.
  WatchServiceChanges(watched);
  FWatched = std::move(watched);
  // What came while the refresh's own calls were under way was taken in by them, and no descriptor
  // will tell of it.
  TakePushedChanges();
  WatchCurrentDescriptors();
}

void TConfigLogic::WatchCurrentDescriptors() {
  std::vector<TPushDescriptor> descriptors = ServiceChangeDescriptors();
  if (descriptors == FPushDescriptors) return;
  FPushDescriptors = std::move(descriptors);
  FView.WatchPushDescriptors(FPushDescriptors);
}

void TConfigLogic::TakePushedChanges() {
  bool changed = false;
  const TDateTime now = LocalNow();
  for (const TPushedChange& change : TakeServiceChanges()) {
    TService* record = FindRecord(change.Machine, change.ServiceName);
    if (record == nullptr) continue;
    FPushedSinceRefresh.insert({change.Machine, change.ServiceName});
    if (record->TakePushedAnswer(change.Running, now)) changed = true;
  }
  if (changed && !std::exchange(FPushRefreshQueued, true)) FView.QueuePushRefresh(PushRefreshDelayMs);
}

void TConfigLogic::ManagerPushed() {
  Run([this] {
    TakePushedChanges();
    // A connection found broken is watched no more.
    WatchCurrentDescriptors();
  });
}

void TConfigLogic::PushRefresh() {
  Run([this] {
    FPushRefreshQueued = false;
    // Held as a tick is: the menu is not rebuilt under the user's pointer, and the tick that runs
    // once it closed shows the change.
    if (FTrayMenuOpen) {
      if (!std::exchange(FTickWaitsForMenu, true) && !FView.TrayMenuCloseAlwaysReported())
        FView.QueueHeldTickDeadline(HeldTickDeadlineMs, ++FHold);
      return;
    }
    const TWaitGuard wait(FView);
    const TCachedStatesOnly noQuestions;
    RebuildTrayMenu();
    // A state the manager pushed was read: a row that said why it could not be read says so no more.
    const std::set<std::pair<std::string, std::string>> pushed = std::exchange(FPushedSinceRefresh, {});
    RefreshServiceList(
        [this](const TService& service) {
          const auto found = FLastPaths.find({service.Machine(), service.ServiceName()});
          return found != FLastPaths.end() ? found->second : std::string();
        },
        [&pushed](const TService& service) -> TStateNews {
          if (pushed.count({service.Machine(), service.ServiceName()}) != 0) return TStateNews{std::nullopt};
          return std::nullopt;
        });
  });
}

void TConfigLogic::RebuildTrayMenu() {
  FView.RemoveTrayServiceItems();
  FTrayItems.clear();
  if (!FServices) return;
  for (int index = 0; index < FServices->Count(); ++index) {
    TService& service = *FServices->Items(index);
    const TServiceStatus picture = service.ServiceStatus();
    const TTrayItemId id = FNextTrayItemId++;
    FView.AppendTrayServiceItem(id, service.ServiceDescription(), picture);
    FTrayItems.push_back({id, &service});
  }
}

TService* TConfigLogic::RowService(int row) const {
  if (row < 0 || row >= static_cast<int>(FRows.size())) return nullptr;
  return FRows[static_cast<std::size_t>(row)];
}

TService* TConfigLogic::TrayItemService(TTrayItemId item) const {
  const auto found = std::find_if(FTrayItems.begin(), FTrayItems.end(),
                                  [item](const TTrayItem& candidate) { return candidate.Id == item; });
  return found != FTrayItems.end() ? found->Service : nullptr;
}

void TConfigLogic::ListView1Resize() {
  Run([this] {
    const int lastColumn = FView.ColumnCount() - 1;
    if (lastColumn < 0) return;
    int othersWidth = 0;
    for (int column = 0; column < lastColumn; ++column) othersWidth += FView.ColumnWidth(column);
    // A list narrower than the other columns together keeps the last one at its smallest width, so
    // it can still be found and dragged.
    FView.SetColumnWidth(lastColumn, std::max(FView.ListOuterWidth() - othersWidth, FView.MinimumColumnWidth()));
  });
}

void TConfigLogic::ChangeAndRebuild(const std::function<void()>& change) {
  std::exception_ptr failure;
  try {
    change();
  } catch (...) {
    failure = std::current_exception();
  }
  const TWaitGuard wait(FView);
  const TRefreshReadings readings(FServices.get());
  RefreshServiceList(readings);
  RebuildTrayMenu();
  if (failure) std::rethrow_exception(failure);
}

void TConfigLogic::mnAddServiceClick() {
  Run([this] {
    RunPendingShowRefresh();
    TServices& services = LoadedServices();
    FAddingServices = true;
    ChangeAndRebuild([&] {
      try {
        FView.RunAddServiceDialog(services);
      } catch (...) {
        FAddingServices = false;
        throw;
      }
      FAddingServices = false;
    });
  });
}

void TConfigLogic::mnRemoveClick() {
  Run([this] {
    RunPendingShowRefresh();
    TServices& services = LoadedServices();
    const std::optional<int> selected = FView.SelectedRow();
    TService* service = selected ? RowService(*selected) : nullptr;
    if (service == nullptr) return;
    ChangeAndRebuild([&] { services.RemoveService(service); });
  });
}

void TConfigLogic::TrayServiceClick(TTrayItemId item) {
  Run([this, item] {
    TService* clicked = TrayItemService(item);
    if (clicked == nullptr) return;  // an item of a menu that has been rebuilt since
    const TWaitGuard wait(FView);
    // The click is the user's own action: a Windows machine that refused it asks for a sign-in, and
    // the same request is made again once the user signed in. It was chosen by the state the user
    // saw; a start or a stop only acts on a service that is still in the state it expects.
    const std::string machine = clicked->Machine();
    const std::string serviceName = clicked->ServiceName();
    std::optional<TServiceStatus> before;
    RunUserAction(
        [this, item, &machine, &serviceName, &before] {
          // A show while the sign-in dialog was open may have replaced the records.
          TService* service = FindRecord(machine, serviceName);
          if (service == nullptr) return;
          if (!before) before = service->ServiceStatus();
          std::optional<TManagerTrouble> refusal;
          if (*before == ssActive) {
            refusal = service->Stop();
            FNotices.UserAsked(machine, serviceName, false, LocalNow());
          } else if (*before == ssStopped) {
            refusal = service->Start();
            FNotices.UserAsked(machine, serviceName, true, LocalNow());
          }
          // A request cleared the clicked service's cache, so the list's gather asks its state afresh,
          // after the request and in the same batch as the paths; the item's picture then reads that
          // answer.
          const TRefreshReadings readings(FServices.get());
          FView.SetTrayServiceItemPicture(item, service->ServiceStatus());
          RefreshServiceList(readings);
          // Told once, through the same notification as a change; the click otherwise shows nothing.
          if (refusal) {
            FView.ShowNotification(ApplicationTitleText,
                                   RefusedRequestText(service->ServiceDescription(), machine, *before == ssStopped,
                                                      *refusal),
                                   service->ServiceStatus());
          }
        },
        [this](const std::string& machine) { ForgetStatusOf(machine); });
  });
  // The menu closed with the click, whether or not its host says so.
  Run([this] { ForgetOpenTrayMenu(); });
}

void TConfigLogic::tmVerifyTimer() {
  Run([this] {
    // Rebuilding the menu under the user's pointer would swap the items they are choosing from.
    if (FTrayMenuOpen) {
      if (FHeldTicks < MaxHeldTicks) {
        ++FHeldTicks;
        if (!std::exchange(FTickWaitsForMenu, true) && !FView.TrayMenuCloseAlwaysReported())
          FView.QueueHeldTickDeadline(HeldTickDeadlineMs, ++FHold);
        return;
      }
      // Held long enough: the menu is taken as closed, and a click on one of its items, should it
      // still come, finds its item gone and acts on nothing.
      FTrayMenuOpen = false;
      FTickWaitsForMenu = false;
      FHeldTicks = 0;
    }
    RunTick();
  });
}

void TConfigLogic::RunTick() {
  const TWaitGuard wait(FView);
  const TDateTime began = LocalNow();
  FView.RestartCheckTimer();
  const TRefreshReadings readings(FServices.get(), began);
  RebuildTrayMenu();
  RefreshServiceList(readings);
}

void TConfigLogic::TrayMenuTick() { tmVerifyTimer(); }

void TConfigLogic::HeldTickDeadline(std::uint64_t hold) {
  Run([this, hold] {
    // The menu closed in time (the tick has run or is queued), or this is an earlier hold's deadline.
    if (hold != FHold || !FTickWaitsForMenu) return;
    // No word from the host: the menu is taken as closed, and a click on one of its items, should it
    // still come, finds its item gone and acts on nothing.
    FTrayMenuOpen = false;
    FTickWaitsForMenu = false;
    FHeldTicks = 0;
    RunTick();
  });
}

void TConfigLogic::TrayMenuOpened() {
  FTrayMenuOpen = true;
  FHeldTicks = 0;
}

void TConfigLogic::TrayMenuClosed() {
  Run([this] { ForgetOpenTrayMenu(); });
}

void TConfigLogic::ForgetOpenTrayMenu() {
  FTrayMenuOpen = false;
  FHeldTicks = 0;
  // Queued, so the click that closed the menu is handled first, on the item it was made on.
  if (std::exchange(FTickWaitsForMenu, false)) FView.QueueTick();
}

void TConfigLogic::N1Click() {
  Run([this] {
    FView.ShowMainWindow();
    FView.RestoreApplication();
    FView.BringToFront();
  });
  Run([this] { ForgetOpenTrayMenu(); });
}

void TConfigLogic::ApplicationEvents1Minimize() {
  Run([this] {
    // With no notification area a hidden window could never be brought back: it stays an ordinary
    // minimized window with its taskbar button. While the add-services dialog is open its collection
    // must not be replaced, which the next show would do.
    if (!FView.NotificationAreaAvailable() || FAddingServices) return;
    FView.HideMainWindow();
    FView.SetMainWindowMinimized();
    FView.ShowTrayIcon();
    FHiddenInTray = true;
  });
}

void TConfigLogic::NotificationAreaChanged(bool available) {
  Run([this, available] {
    if (available) {
      FView.HideTaskbarButton();
      return;
    }
    // Without a tray a window hidden in it could never be found again: it comes back as an ordinary
    // minimized window, reached through its taskbar button.
    FView.ShowTaskbarButton();
    if (std::exchange(FHiddenInTray, false)) FView.ShowMainWindowMinimized();
  });
}

}  // namespace zelkor
