// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of the main window, its tray icon, tray menu, periodic check and minimize handling, over a
// toolkit's TConfigView. It owns the collection on show (FServices); the rows and tray items the view
// shows only stand for records, which this class keeps.
//
// Every public handler runs to its end or stops at a failing step, which the view reports; none raises.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ConfigView.h"
#include "StateNotices.h"
#include "platform/ManagerTrouble.h"

namespace zelkor {

class TRefreshReadings;
class TService;
class TServices;

class TConfigLogic {
 public:
  explicit TConfigLogic(TConfigView& view);
  ~TConfigLogic();
  TConfigLogic(const TConfigLogic&) = delete;
  TConfigLogic& operator=(const TConfigLogic&) = delete;

  // The window's show event (hidden to shown) and activation. The show asks the view to queue
  // ShowRefresh, which builds the collection from the services file and fills rows and tray items.
  void FormShow();
  void ShowRefresh();
  void FormActivate();
  // The list view's size changed: the last column takes what the others leave.
  void ListView1Resize();
  // pmService: "Add Service" and "Remove".
  void mnAddServiceClick();
  void mnRemoveClick();
  // A per-service item of pmTray was clicked; an id that is no longer in the menu is ignored.
  void TrayServiceClick(TTrayItemId item);
  // tmVerify's tick.
  void tmVerifyTimer();
  // A tick held back while the tray menu was open, delivered through TConfigView::QueueTick.
  void TrayMenuTick();
  // The deadline of a held tick, delivered through TConfigView::QueueHeldTickDeadline.
  void HeldTickDeadline(std::uint64_t hold);
  // A descriptor of the managers' pushed changes is ready: each change is an answer for its record,
  // and a refresh shows them PushRefreshDelayMs later, however many come meanwhile.
  void ManagerPushed();
  // That refresh (TConfigView::QueuePushRefresh): rows, menu and icon from the records' states,
  // without asking any manager; held while the tray menu is open, as a tick is.
  void PushRefresh();
  // "Configuration".
  void N1Click();
  // The user minimized the application.
  void ApplicationEvents1Minimize();
  // The tray menu opened or closed (on any kind of tray): ticks wait while it is open, so that a
  // click always acts on the item the user clicked.
  void TrayMenuOpened();
  void TrayMenuClosed();
  // The desktop's notification area came or went.
  void NotificationAreaChanged(bool available);

  // Ticks held back in a row while the tray menu counts as open. Some StatusNotifier hosts (Xfce's
  // panel among them) never report their menu closed when it is dismissed; the periodic check would
  // otherwise stop for good. The next tick then runs and the menu counts as closed. A click on one of
  // its items closes it too, on every kind of tray.
  static constexpr int MaxHeldTicks = 1;
  // Where the menu may close unreported, a held tick runs this long after it was held unless the menu
  // closed (or one of its items was clicked) before: the user has long chosen by then, and a whole
  // refresh is not lost.
  static constexpr int HeldTickDeadlineMs = 5000;
  // How long pushed changes gather before they are shown: a service that flaps costs at most four
  // refreshes a second.
  static constexpr int PushRefreshDelayMs = 250;

  // The collection on show, or none while the services file has never been read successfully.
  const TServices* Services() const { return FServices.get(); }
  // A show's build is queued and has not run yet.
  bool ShowRefreshPending() const { return FShowRefreshPending; }
  // The record a row or tray item stands for, or none.
  TService* RowService(int row) const;
  TService* TrayItemService(TTrayItemId item) const;

 private:
  void ReplaceServices();
  // A show's build still queued runs now, so that a command acts on the collection the show reads.
  void RunPendingShowRefresh();
  // Every refresh gathers its readings first (TRefreshReadings), then builds from them, and tells
  // what changed since the refresh before.
  void RefreshServiceList(const TRefreshReadings& readings);
  // What a refresh learnt of a record's state (TRefreshReadings::StateNews).
  using TStateNews = std::optional<std::optional<TManagerTrouble>>;
  // The same with each row's path from pathOf and what it learnt of each state from newsOf.
  void RefreshServiceList(const std::function<std::string(const TService&)>& pathOf,
                          const std::function<TStateNews(const TService&)>& newsOf);
  // After every refresh: the managers watch the services of the collection on show, the changes
  // they told meanwhile are taken, and the view watches their current descriptors.
  void KeepPushInStep();
  // Takes the pushed changes in as answers; queues the refresh that shows them when one changed a
  // record's state.
  void TakePushedChanges();
  // The view watches the managers' current descriptors.
  void WatchCurrentDescriptors();
  // The user has just signed in to the machine: its records' cached states no longer hold.
  void ForgetStatusOf(const std::string& machine);
  // The record of the collection on show for that service, or none.
  TService* FindRecord(const std::string& machine, const std::string& serviceName) const;
  void RebuildTrayMenu();
  void ClearRowsAndTrayItems();
  TServices& LoadedServices() const;
  void HideTaskbarButtonWhenTrayed();
  // The tray menu is no longer open: a tick held for it is queued.
  void ForgetOpenTrayMenu();
  void RunTick();
  // Runs a change of the collection, then rebuilds rows and tray items whether or not it failed: a
  // change that failed part-way may already have freed a record they stood for.
  void ChangeAndRebuild(const std::function<void()>& change);
  void Run(const std::function<void()>& handler);

  struct TTrayItem {
    TTrayItemId Id;
    TService* Service;
  };
  // A service as the user knows it, by machine and key name (the collection holds each once): it
  // outlives the record, which a remove or a show may already have freed when the rows are built again.
  struct TRowKey {
    std::string Machine;
    std::string ServiceName;
    bool operator==(const TRowKey&) const = default;
  };
  // The rows the user had selected and focused, by service, and where those services are now.
  std::optional<TRowKey> KeyOfRow(std::optional<int> row) const;
  std::optional<int> RowOfKey(const std::optional<TRowKey>& key) const;

  TConfigView& FView;
  std::unique_ptr<TServices> FServices;
  // What the last refresh read, to tell the next one's changes against.
  TStateNotices FNotices;
  // Why a watched service's state could not be read, by machine and key name, as the last refresh
  // that asked it found; kept while its machine is held back or its state is cached.
  std::map<std::pair<std::string, std::string>, TManagerTrouble> FUnread;
  // What each row and each per-service tray item stands for, in the view's order.
  std::vector<TService*> FRows;
  std::vector<TRowKey> FRowKeys;
  std::vector<TTrayItem> FTrayItems;
  TTrayItemId FNextTrayItemId = 1;
  // Why the collection could not be built at the first show; repeated by add and remove until a later
  // show reads the file, so an unreadable file is never overwritten.
  std::string FLoadError;
  bool FTrayMenuOpen = false;
  // A tick fell due while the tray menu was open: it runs once the menu has closed.
  bool FTickWaitsForMenu = false;
  int FHeldTicks = 0;
  // Numbers each held tick, so a deadline of an earlier one is known.
  std::uint64_t FHold = 0;
  // The services the managers were last asked to watch, and the descriptors the view watches.
  std::vector<TWatchedService> FWatched;
  std::vector<TPushDescriptor> FPushDescriptors;
  // A refresh for pushed changes is queued and has not run yet.
  bool FPushRefreshQueued = false;
  // The path each service's row showed at the last refresh, by machine and key name: a refresh for
  // pushed changes shows them again without asking.
  std::map<std::pair<std::string, std::string>, std::string> FLastPaths;
  // The services whose states were pushed since the last refresh, by machine and key name.
  std::set<std::pair<std::string, std::string>> FPushedSinceRefresh;
  // A show asked for its build, which has not run yet.
  bool FShowRefreshPending = false;
  // A show has built the collection before: only the first asks the user to sign in.
  bool FShownBefore = false;
  // The window was minimized into the notification area and has not been shown since.
  bool FHiddenInTray = false;
  // While the add-services dialog is open, the collection it adds to must not be replaced.
  bool FAddingServices = false;
};

}  // namespace zelkor
