// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window on Qt: the list of watched services with its context menu, the tray icon and tray
// menu, the periodic check's timer and the minimize handling. What their events do is TConfigLogic's;
// this class only translates widget events into its handlers and its requests into widgets.

#include <QSystemTrayIcon>
#include <QWidget>
#include <vector>

#include "ConfigLogic.h"
#include "StatePictures.h"
#include "TrayPlacement.h"

class QAction;
class QMenu;
class QSocketNotifier;
class QTimer;
class QTreeWidget;

namespace zelkor {

class TDesktopNotifier;
class TServices;
class TStateTrayIcon;
class TApplicationEvents;
class TTrayServiceItem;

class TConfigF : public QWidget, private TConfigView {
  Q_OBJECT
 public:
  explicit TConfigF(QWidget* parent = nullptr);
  ~TConfigF() override;

  // The rules behind the window's events.
  TConfigLogic& Logic() { return FLogic; }
  // The collection on show, or none while the services file has never been read successfully.
  const TServices* Services() const { return FLogic.Services(); }

  // The window's controls, under the object names the program's design gives them.
  QMenu* pmTray = nullptr;
  // Made once a notification area is there (Qt keeps the kind of area its first tray icon went to for
  // the run): none until then.
  TStateTrayIcon* TrayIcon = nullptr;
  TApplicationEvents* ApplicationEvents1 = nullptr;
  const TStatePictures ilSquare;
  QTreeWidget* ListView1 = nullptr;
  QMenu* pmService = nullptr;
  QAction* mnRemove = nullptr;
  QAction* N1 = nullptr;
  QAction* N2 = nullptr;
  QTimer* tmVerify = nullptr;
  QAction* mnAddService = nullptr;
  // The desktop notifications of stops and returns; a click on one does what "Configuration" does.
  TDesktopNotifier* Notifier = nullptr;

  // How often the window asks whether the desktop's notification area is there: Qt tells no change.
  static constexpr int NotificationAreaPollMs = 2000;
  // How long a tick held for the open tray menu waits after the menu closed (see QueueTick).
  static constexpr int TrayHostClickGraceMs = 250;

 signals:
  // The user closed the window: the program ends.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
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
  void BeginWait() override;
  void EndWait() override;
  void RestoreApplication() override;
  void BringToFront() override;
  void RunAddServiceDialog(TServices& services) override;
  void ReportError(const std::string& text) override;

  TTrayServiceItem* TrayServiceItem(TTrayItemId id) const;
  void RunShowRefreshOnceExposed(int attempt);
  void PollNotificationArea();
  void MakeTrayIcon();
  void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);
  // pmService at the list's current row (Shift+F10 and the menu key), or at its top-left corner.
  void OpenServiceMenuAtCurrentRow();
  QString TrayToolTipText() const;

  // Watch the descriptors of the managers' pushed changes.
  std::vector<QSocketNotifier*> FPushNotifiers;
  TConfigLogic FLogic;
  TTrayPlacement FTrayPlacement;
  // What the tray icon shows, or will show once it is made.
  TServiceStatus FTrayPicture = ssUnknown;
  TStateCounts FTrayCounts;
  // The tray tooltip's line under the title, kept for an icon made again.
  std::string FTrayNote;
};

}  // namespace zelkor
