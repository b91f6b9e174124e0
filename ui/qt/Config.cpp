// SPDX-License-Identifier: GPL-3.0-or-later
#include "Config.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDBusConnection>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "AddService.h"
#include "ConfigDesign.h"
#include "DesktopNotifier.h"
#include "ErrorReport.h"
#include "ErrorReportText.h"
#include "MenuCaption.h"
#include "NotificationAreas.h"
#include "ProgramIcon.h"
#include "ServiceRow.h"
#include "TaskbarButton.h"
#include "TrayActivation.h"
#include "TrayItemAccessible.h"
#include "TrayParts.h"
#include "TroubleTexts.h"

namespace zelkor {
namespace {

namespace design = config_design;

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TConfigF::TConfigF(QWidget* parent) : QWidget(parent), FLogic(*this) {
  setObjectName("ConfigF");
  setWindowTitle(design::Caption);
  setWindowIcon(ProgramIcon());
  QFont designFont(design::FontFamily);
  designFont.setPointSize(design::FontPoints);
  setFont(designFont);

  InstallTrayItemAccessible();
  pmTray = new QMenu(this);
  pmTray->setObjectName("pmTray");
  // The separator line stays visible even while no service item follows it.
  pmTray->setSeparatorsCollapsible(false);
  N1 = pmTray->addAction(design::ConfigurationCaption);
  N1->setObjectName("N1");
  N2 = pmTray->addSeparator();
  N2->setObjectName("N2");
  connect(N1, &QAction::triggered, this, [this] { FLogic.N1Click(); });
  connect(pmTray, &QMenu::aboutToShow, this, [this] { FLogic.TrayMenuOpened(); });
  connect(pmTray, &QMenu::aboutToHide, this, [this] { FLogic.TrayMenuClosed(); });

  // Where the desktop has no notification service, the tray icon's balloon (once there is an icon).
  Notifier = new TDesktopNotifier(
      QDBusConnection::sessionBus(), design::ConfigurationCaption,
      [this](const QString& title, const QString& body, const QIcon& icon) {
        if (TrayIcon != nullptr) TrayIcon->showMessage(title, body, icon);
      },
      this);
  Notifier->setObjectName("Notifier");
  connect(Notifier, &TDesktopNotifier::Clicked, this, [this] { FLogic.N1Click(); });

  // Without a notification area yet, the icon waits for one: see TTrayPlacement.
  if (FTrayPlacement.FirstLook(FindNotificationAreas())) MakeTrayIcon();

  ApplicationEvents1 = new TApplicationEvents(*this);
  ApplicationEvents1->setObjectName("ApplicationEvents1");
  connect(ApplicationEvents1, &TApplicationEvents::Minimize, this, [this] { FLogic.ApplicationEvents1Minimize(); });

  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName("ListView1");
  ListView1->setAccessibleName(design::ListAccessibleName);
  ListView1->setColumnCount(static_cast<int>(design::Columns.size()));
  QStringList headers;
  for (const design::TColumn& column : design::Columns) headers << column.Caption;
  ListView1->setHeaderLabels(headers);
  ListView1->setRootIsDecorated(false);
  ListView1->setItemsExpandable(false);
  ListView1->setUniformRowHeights(true);
  ListView1->setSortingEnabled(false);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setEditTriggers(QAbstractItemView::SelectedClicked);
  ListView1->setItemDelegate(new TCaptionEditDelegate(ListView1));
  ListView1->header()->setStretchLastSection(false);
  ListView1->header()->setSectionsMovable(false);
  ListView1->header()->setMinimumSectionSize(design::MinimumColumnWidth);
  for (int column = 0; column < static_cast<int>(design::Columns.size()); ++column)
    ListView1->setColumnWidth(column, design::Columns[static_cast<std::size_t>(column)].Width);
  ListView1->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ListView1);

  pmService = new QMenu(this);
  pmService->setObjectName("pmService");
  mnAddService = pmService->addAction(design::AddServiceCaption);
  mnAddService->setObjectName("mnAddService");
  mnRemove = pmService->addAction(design::RemoveCaption);
  mnRemove->setObjectName("mnRemove");
  connect(mnAddService, &QAction::triggered, this, [this] { FLogic.mnAddServiceClick(); });
  connect(mnRemove, &QAction::triggered, this, [this] { FLogic.mnRemoveClick(); });
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { pmService->popup(ListView1->viewport()->mapToGlobal(position)); });
  // The column header is part of the list: a right click there opens the same menu.
  ListView1->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView1->header(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { pmService->popup(ListView1->header()->viewport()->mapToGlobal(position)); });

  tmVerify = new QTimer(this);
  tmVerify->setObjectName("tmVerify");
  tmVerify->setInterval(design::CheckIntervalMs);
  // A coarse timer may fire up to 5 % early, before the states the last tick read are due.
  tmVerify->setTimerType(Qt::PreciseTimer);
  connect(tmVerify, &QTimer::timeout, this, [this] { FLogic.tmVerifyTimer(); });
  tmVerify->start();

  auto* trayWatch = new QTimer(this);
  trayWatch->setObjectName("NotificationAreaWatch");
  trayWatch->setInterval(NotificationAreaPollMs);
  connect(trayWatch, &QTimer::timeout, this, &TConfigF::PollNotificationArea);
  trayWatch->start();

  resize(design::ClientWidth, design::ClientHeight);
}

void TConfigF::MakeTrayIcon() {
  TrayIcon = new TStateTrayIcon(ilSquare, this);
  TrayIcon->setObjectName("TrayIcon");
  TrayIcon->setToolTip(TrayToolTipText());
  TrayIcon->SetPictureIndex(FTrayPicture);
  // The tray opens this menu on a right click; what other activations do is TrayActivationOpensMenu's.
  TrayIcon->setContextMenu(pmTray);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, &TConfigF::TrayIconActivated);
  connect(TrayIcon, &QSystemTrayIcon::messageClicked, Notifier, &TDesktopNotifier::BalloonClicked);
  TrayIcon->show();
}

void TConfigF::TrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
  TTrayActivation activation = TTrayActivation::Primary;
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      break;
    case QSystemTrayIcon::DoubleClick:
      activation = TTrayActivation::Double;
      break;
    case QSystemTrayIcon::MiddleClick:
      activation = TTrayActivation::Secondary;
      break;
    case QSystemTrayIcon::Context:
      activation = TTrayActivation::ContextMenu;
      break;
    case QSystemTrayIcon::Unknown:
      return;
  }
  if (!TrayActivationOpensMenu(FTrayPlacement.Kind(), activation) || pmTray->isVisible()) return;
  // The toolkit passes on no place with a host's activation: the menu opens at the pointer, and as
  // a popup takes the keyboard wherever that is.
  pmTray->popup(QCursor::pos());
}

TConfigF::~TConfigF() {
  ListView1->clear();
  RemoveTrayServiceItems();
}

void TConfigF::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a show the program asked for counts: a window system bringing back an iconified window is
  // not a hidden window being shown.
  if (!event->spontaneous()) FLogic.FormShow();
}

void TConfigF::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted()) emit Closed();
}

bool TConfigF::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FLogic.FormActivate();
  return QWidget::event(event);
}

bool TConfigF::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView1 && event->type() == QEvent::Resize) FLogic.ListView1Resize();
  if (watched == ListView1 && event->type() == QEvent::KeyPress) {
    // The keyboard's ways to the context menu, which the list itself does not open.
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
    if (shiftF10 || key->key() == Qt::Key_Menu) {
      OpenServiceMenuAtCurrentRow();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TConfigF::OpenServiceMenuAtCurrentRow() {
  QPoint place(0, 0);
  if (QTreeWidgetItem* current = ListView1->currentItem())
    place = ListView1->visualItemRect(current).bottomLeft();
  pmService->popup(ListView1->viewport()->mapToGlobal(place));
}

void TConfigF::ClearRows() { ListView1->clear(); }

void TConfigF::AppendRow(const std::string& caption, const std::string& machine, const std::string& path,
                         TServiceStatus picture) {
  auto* row = new TServiceRow();
  ListView1->addTopLevelItem(row);
  row->setText(0, FromUtf8(caption));
  row->setText(1, FromUtf8(machine));
  row->setText(2, FromUtf8(path));
  row->SetPictureIndex(picture, ilSquare);
}

std::optional<int> TConfigF::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  return ListView1->indexOfTopLevelItem(selected.first());
}

std::optional<int> TConfigF::CurrentRow() const {
  QTreeWidgetItem* current = ListView1->currentItem();
  if (current == nullptr) return std::nullopt;
  return ListView1->indexOfTopLevelItem(current);
}

void TConfigF::RestoreRowChoice(std::optional<int> selected, std::optional<int> current) {
  QItemSelectionModel* selection = ListView1->selectionModel();
  // The focus moves without selecting (NoUpdate), then the chosen row is selected on its own.
  if (current) {
    selection->setCurrentIndex(ListView1->model()->index(*current, 0), QItemSelectionModel::NoUpdate);
    ListView1->scrollToItem(ListView1->topLevelItem(*current));
  }
  if (selected) ListView1->topLevelItem(*selected)->setSelected(true);
}

int TConfigF::ColumnCount() const { return ListView1->columnCount(); }

int TConfigF::ColumnWidth(int column) const { return ListView1->columnWidth(column); }

void TConfigF::SetColumnWidth(int column, int width) { ListView1->setColumnWidth(column, width); }

int TConfigF::MinimumColumnWidth() const { return design::MinimumColumnWidth; }

int TConfigF::ListOuterWidth() const { return ListView1->width(); }

// Every column of the row tells it: the pointer may rest on any.
void TConfigF::SetLastRowTooltip(const std::string& text) {
  QTreeWidgetItem* row = ListView1->topLevelItem(ListView1->topLevelItemCount() - 1);
  if (auto* serviceRow = dynamic_cast<TServiceRow*>(row)) serviceRow->SetReason(text);
}

void TConfigF::SetTrayNote(const std::string& note) {
  FTrayNote = note;
  if (TrayIcon != nullptr) TrayIcon->setToolTip(TrayToolTipText());
}

void TConfigF::SetTrayPicture(TServiceStatus picture) {
  FTrayPicture = picture;
  if (TrayIcon != nullptr) TrayIcon->SetPictureIndex(picture);
}

void TConfigF::SetTrayStateCounts(const TStateCounts& counts) {
  FTrayCounts = counts;
  if (TrayIcon != nullptr) TrayIcon->setToolTip(TrayToolTipText());
}

QString TConfigF::TrayToolTipText() const {
  return FromUtf8(TrayTooltipWithNote(TrayTooltipText(ApplicationTitle().toStdString(), FTrayCounts), FTrayNote));
}

void TConfigF::ShowNotification(const std::string& title, const std::string& body, TServiceStatus picture) {
  Notifier->Show(FromUtf8(title), FromUtf8(body), ilSquare.Image(picture));
}

void TConfigF::ShowTrayIcon() {
  if (TrayIcon != nullptr) TrayIcon->show();
}

void TConfigF::RemoveTrayServiceItems() {
  const QList<QAction*> items = pmTray->actions();
  for (qsizetype index = items.size() - 1; index >= design::FirstTrayServiceItem; --index) {
    pmTray->removeAction(items[index]);
    // Later, not now: the item may be the one whose click is still being handled.
    items[index]->deleteLater();
  }
}

void TConfigF::AppendTrayServiceItem(TTrayItemId id, const std::string& caption, TServiceStatus picture) {
  auto* item = new TTrayServiceItem(id, ilSquare, pmTray);
  item->SetCaption(FromUtf8(caption));
  item->SetPictureIndex(picture);
  connect(item, &QAction::triggered, this, [this, id] { FLogic.TrayServiceClick(id); });
  pmTray->addAction(item);
}

TTrayServiceItem* TConfigF::TrayServiceItem(TTrayItemId id) const {
  for (QAction* action : pmTray->actions()) {
    auto* item = qobject_cast<TTrayServiceItem*>(action);
    if (item != nullptr && item->Id() == id) return item;
  }
  return nullptr;
}

void TConfigF::SetTrayServiceItemPicture(TTrayItemId id, TServiceStatus picture) {
  if (TTrayServiceItem* item = TrayServiceItem(id)) item->SetPictureIndex(picture);
}

// A StatusNotifier host sends its "closed" event and the click on an item as separate D-Bus messages,
// in either order; the held tick waits a moment so that a click sent just after the close still finds
// its item.
void TConfigF::RestartCheckTimer() { tmVerify->start(); }

// The descriptors given before may have been closed already: their notifiers are switched off at
// once and deleted once the event loop is back.
void TConfigF::WatchPushDescriptors(const std::vector<TPushDescriptor>& descriptors) {
  for (QSocketNotifier* notifier : FPushNotifiers) {
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
  FPushNotifiers.clear();
  for (const TPushDescriptor& descriptor : descriptors) {
    for (const QSocketNotifier::Type type : {QSocketNotifier::Read, QSocketNotifier::Write}) {
      if (type == QSocketNotifier::Write && !descriptor.Write) continue;
      auto* notifier = new QSocketNotifier(descriptor.Descriptor, type, this);
      connect(notifier, &QSocketNotifier::activated, this, [this] { FLogic.ManagerPushed(); });
      FPushNotifiers.push_back(notifier);
    }
  }
}

void TConfigF::QueuePushRefresh(int milliseconds) {
  QTimer::singleShot(milliseconds, Qt::PreciseTimer, this, [this] { FLogic.PushRefresh(); });
}

void TConfigF::QueueTick() { QTimer::singleShot(TrayHostClickGraceMs, this, [this] { FLogic.TrayMenuTick(); }); }

void TConfigF::QueueHeldTickDeadline(int milliseconds, std::uint64_t hold) {
  QTimer::singleShot(milliseconds, this, [this, hold] { FLogic.HeldTickDeadline(hold); });
}

// On an XEmbed tray the menu on the screen is this program's own, whose hiding Qt always reports. A
// StatusNotifier host draws the menu itself from the exported one (ours is never shown then), and
// some hosts never say that it was dismissed.
bool TConfigF::TrayMenuCloseAlwaysReported() const { return pmTray->isVisible(); }

bool TConfigF::NotificationAreaAvailable() const { return FTrayPlacement.Available(); }

void TConfigF::PollNotificationArea() {
  const TTrayPlacementStep step = FTrayPlacement.Look(FindNotificationAreas());
  if (step.MakeIcon) MakeTrayIcon();
  if (step.AvailabilityChanged) FLogic.NotificationAreaChanged(FTrayPlacement.Available());
}

void TConfigF::HideTaskbarButton() { zelkor::HideTaskbarButton(*this); }

void TConfigF::ShowTaskbarButton() { zelkor::ShowTaskbarButton(*this); }

void TConfigF::QueueShowRefresh() {
  QTimer::singleShot(0, this, [this] { RunShowRefreshOnceExposed(0); });
}

// The window is first put on the screen and painted empty, so the user sees it while the first
// questions wait on the managers; a window system that never exposes it delays the build by a second
// at most.
void TConfigF::RunShowRefreshOnceExposed(int attempt) {
  constexpr int ExposeChecks = 50;
  constexpr int ExposeCheckMs = 20;
  const QWindow* window = windowHandle();
  if (isVisible() && window != nullptr && !window->isExposed() && attempt < ExposeChecks) {
    QTimer::singleShot(ExposeCheckMs, this, [this, attempt] { RunShowRefreshOnceExposed(attempt + 1); });
    return;
  }
  if (isVisible()) repaint();
  FLogic.ShowRefresh();
}

void TConfigF::ShowMainWindow() {
  if (!isHidden()) return;
  // Leave the recorded minimized state behind so the window maps at its normal size.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
}

void TConfigF::HideMainWindow() { hide(); }

void TConfigF::SetMainWindowMinimized() { setWindowState(windowState() | Qt::WindowMinimized); }

void TConfigF::ShowMainWindowMinimized() {
  if (!isHidden()) return;
  setWindowState(windowState() | Qt::WindowMinimized);
  show();
}

void TConfigF::BeginWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void TConfigF::EndWait() { QApplication::restoreOverrideCursor(); }

void TConfigF::RestoreApplication() {
  if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}

void TConfigF::BringToFront() {
  raise();
  activateWindow();
}

void TConfigF::RunAddServiceDialog(TServices& services) {
  TAddServiceF::AddService(services);
  // Back to the list, where the rows' rebuild gives the user's row back.
  ListView1->setFocus(Qt::OtherFocusReason);
}

void TConfigF::ReportError(const std::string& text) { zelkor::ReportError(FromUtf8(text)); }

}  // namespace zelkor
