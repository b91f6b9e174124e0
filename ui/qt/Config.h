#pragma once
// The main window: the list of watched services with its context menu, and the tray icon, tray menu,
// periodic check and minimize handling that keep the program reachable from the notification area.

#include <QString>
#include <QWidget>
#include <memory>

#include "Service.h"
#include "StatePictures.h"

class QAction;
class QMenu;
class QTimer;
class QTreeWidget;

namespace zelkor {

class TServices;
class TStateTrayIcon;
class TApplicationEvents;
class TTrayServiceItem;

class TConfigF : public QWidget {
  Q_OBJECT
 public:
  explicit TConfigF(QWidget* parent = nullptr);
  ~TConfigF() override;

  // Event handlers. Each runs to its end or stops at a failing step, which is reported; none raises.
  void FormShow();
  void FormActivate();
  void ListView1Resize();
  void mnAddServiceClick();
  void mnRemoveClick();
  void TrayServiceClick(TTrayServiceItem& item);
  void tmVerifyTimer();
  void N1Click();
  void ApplicationEvents1Minimize();

  // The window's controls, under the object names the program's design gives them.
  QMenu* pmTray = nullptr;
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

  // The collection on show, or none while the services file has never been read successfully.
  const TServices* Services() const { return FServices.get(); }

 signals:
  // The user closed the window: the program ends.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildServiceList();
  void BuildTrayMenu();
  void ReplaceServices();
  void RefreshServiceList();
  void RebuildTrayMenu();
  void RemoveTrayServiceItems();
  TServices& LoadedServices() const;
  void RunDueTickAfterMenuCloses();

  std::unique_ptr<TServices> FServices;
  // Why the collection could not be built at the first show; repeated by add and remove until a later
  // show reads the file.
  QString FLoadError;
  // A tick fell due while the tray menu was open: it runs once the menu has closed.
  bool FTickWaitsForMenu = false;
  // While the add-services dialog is open, the collection it adds to must not be replaced.
  bool FAddingServices = false;
};

}  // namespace zelkor
