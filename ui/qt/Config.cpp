#include "Config.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "AddService.h"
#include "ErrorReport.h"
#include "ProgramIcon.h"
#include "ServiceRow.h"
#include "Services.h"
#include "TaskbarButton.h"
#include "TrayParts.h"
#include "ZelkorError.h"

namespace zelkor {
namespace {

constexpr int CheckIntervalMs = 30000;
constexpr int TooltipMaxLength = 127;

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Without a notification area the taskbar button is the only way back to a minimized window, so it
// is hidden only when there is a tray to reach the program through.
void HideTaskbarButtonWhenTrayed(QWidget& window) {
  if (NotificationAreaAvailable()) HideTaskbarButton(window);
}

}  // namespace

TConfigF::TConfigF(QWidget* parent) : QWidget(parent) {
  setObjectName("ConfigF");
  setWindowTitle("Zelkor Service Monitor");
  setWindowIcon(ProgramIcon());
  QFont designFont("Tahoma");
  designFont.setPointSize(8);
  setFont(designFont);

  pmTray = new QMenu(this);
  pmTray->setObjectName("pmTray");
  // The separator line stays visible even while no service item follows it.
  pmTray->setSeparatorsCollapsible(false);
  N1 = pmTray->addAction("Configuration");
  N1->setObjectName("N1");
  N2 = pmTray->addSeparator();
  N2->setObjectName("N2");
  connect(N1, &QAction::triggered, this, &TConfigF::N1Click);
  connect(pmTray, &QMenu::aboutToHide, this, &TConfigF::RunDueTickAfterMenuCloses);

  TrayIcon = new TStateTrayIcon(ilSquare, this);
  TrayIcon->setObjectName("TrayIcon");
  TrayIcon->setToolTip(ApplicationTitle().left(TooltipMaxLength));
  // The tray opens this menu on a right click; left and double clicks are left without an action.
  TrayIcon->setContextMenu(pmTray);
  TrayIcon->show();

  ApplicationEvents1 = new TApplicationEvents(*this);
  ApplicationEvents1->setObjectName("ApplicationEvents1");
  connect(ApplicationEvents1, &TApplicationEvents::Minimize, this, &TConfigF::ApplicationEvents1Minimize);

  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName("ListView1");
  ListView1->setColumnCount(3);
  ListView1->setHeaderLabels({"Service", "Machine", "Path"});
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
  ListView1->setColumnWidth(0, 200);
  ListView1->setColumnWidth(1, 100);
  ListView1->setColumnWidth(2, 300);
  ListView1->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ListView1);

  pmService = new QMenu(this);
  pmService->setObjectName("pmService");
  mnAddService = pmService->addAction("Add Service");
  mnAddService->setObjectName("mnAddService");
  mnRemove = pmService->addAction("Remove");
  mnRemove->setObjectName("mnRemove");
  connect(mnAddService, &QAction::triggered, this, &TConfigF::mnAddServiceClick);
  connect(mnRemove, &QAction::triggered, this, &TConfigF::mnRemoveClick);
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { pmService->popup(ListView1->viewport()->mapToGlobal(position)); });

  tmVerify = new QTimer(this);
  tmVerify->setObjectName("tmVerify");
  tmVerify->setInterval(CheckIntervalMs);
  connect(tmVerify, &QTimer::timeout, this, &TConfigF::tmVerifyTimer);
  tmVerify->start();

  resize(659, 268);
}

// Rows and tray items refer to records of the collection; both go before it does.
TConfigF::~TConfigF() {
  ListView1->clear();
  RemoveTrayServiceItems();
}

void TConfigF::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a show the program asked for counts: a window system bringing back an iconified window is
  // not a hidden window being shown.
  if (!event->spontaneous()) FormShow();
}

void TConfigF::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted()) emit Closed();
}

bool TConfigF::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(event);
}

bool TConfigF::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView1 && event->type() == QEvent::Resize) ListView1Resize();
  return QWidget::eventFilter(watched, event);
}

void TConfigF::FormShow() {
  RunHandler([this] {
    HideTaskbarButtonWhenTrayed(*this);
    ReplaceServices();
  });
}

void TConfigF::FormActivate() {
  RunHandler([this] { HideTaskbarButtonWhenTrayed(*this); });
}

void TConfigF::ReplaceServices() {
  std::unique_ptr<TServices> fresh;
  try {
    fresh = std::make_unique<TServices>();
  } catch (const std::exception& error) {
    // The collection on show stays; without one, add and remove repeat this error instead of acting,
    // so an unreadable file is never overwritten.
    if (!FServices) FLoadError = QString::fromUtf8(error.what());
    throw;
  }
  FLoadError.clear();
  // The replaced collection lives until no row and no tray item refers to its records any more.
  const std::unique_ptr<TServices> replaced = std::exchange(FServices, std::move(fresh));
  try {
    RefreshServiceList();
    RebuildTrayMenu();
  } catch (...) {
    ListView1->clear();
    RemoveTrayServiceItems();
    throw;
  }
}

TServices& TConfigF::LoadedServices() const {
  if (!FServices) throw TZelkorError(FLoadError.toStdString());
  return *FServices;
}

void TConfigF::RefreshServiceList() {
  ListView1->clear();
  if (!FServices) return;
  for (int index = 0; index < FServices->Count(); ++index) {
    TService& service = *FServices->Items(index);
    auto* row = new TServiceRow(service);
    ListView1->addTopLevelItem(row);
    row->setText(0, FromUtf8(service.ServiceDescription()));
    row->setText(1, FromUtf8(service.Machine()));
    row->setText(2, FromUtf8(service.ExeName()));
    row->SetPictureIndex(service.ServiceStatus(), ilSquare);
  }
  TrayIcon->SetPictureIndex(FServices->GetAllStatus());
}

void TConfigF::RemoveTrayServiceItems() {
  const QList<QAction*> items = pmTray->actions();
  for (qsizetype index = items.size() - 1; index > 1; --index) {
    pmTray->removeAction(items[index]);
    // Later, not now: the item may be the one whose click is still being handled.
    items[index]->deleteLater();
  }
}

void TConfigF::RebuildTrayMenu() {
  RemoveTrayServiceItems();
  if (!FServices) return;
  for (int index = 0; index < FServices->Count(); ++index) {
    TService& service = *FServices->Items(index);
    auto* item = new TTrayServiceItem(service, ilSquare, pmTray);
    item->setText(LiteralMenuCaption(FromUtf8(service.ServiceDescription())));
    item->SetPictureIndex(service.ServiceStatus());
    connect(item, &QAction::triggered, this, [this, item] { TrayServiceClick(*item); });
    pmTray->addAction(item);
  }
}

void TConfigF::ListView1Resize() {
  RunHandler([this] {
    const int lastColumn = ListView1->columnCount() - 1;
    int othersWidth = 0;
    for (int column = 0; column < lastColumn; ++column) othersWidth += ListView1->columnWidth(column);
    // A list narrower than the other columns together keeps the last one at its smallest width, so
    // it can still be found and dragged.
    const int width = std::max(ListView1->width() - othersWidth, ListView1->header()->minimumSectionSize());
    ListView1->setColumnWidth(lastColumn, width);
  });
}

void TConfigF::mnAddServiceClick() {
  RunHandler([this] {
    TServices& services = LoadedServices();
    std::exception_ptr failure;
    FAddingServices = true;
    try {
      TAddServiceF::AddService(services);
    } catch (...) {
      failure = std::current_exception();
    }
    FAddingServices = false;
    // An add that failed part-way may already have replaced and freed a record: rebuild either way so
    // no row and no tray item keeps a reference to it.
    RefreshServiceList();
    RebuildTrayMenu();
    if (failure) std::rethrow_exception(failure);
  });
}

void TConfigF::mnRemoveClick() {
  RunHandler([this] {
    TServices& services = LoadedServices();
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) return;
    TService& service = static_cast<TServiceRow*>(selected.first())->Service();
    std::exception_ptr failure;
    try {
      services.RemoveService(&service);
    } catch (...) {
      failure = std::current_exception();
    }
    RefreshServiceList();
    RebuildTrayMenu();
    if (failure) std::rethrow_exception(failure);
  });
}

void TConfigF::TrayServiceClick(TTrayServiceItem& item) {
  RunHandler([this, &item] {
    TService& service = item.Service();
    const TServiceStatus before = service.ServiceStatus();
    if (before == ssActive)
      service.Stop();
    else if (before == ssStopped)
      service.Start();
    item.SetPictureIndex(service.ServiceStatus());
    RefreshServiceList();
  });
}

void TConfigF::tmVerifyTimer() {
  RunHandler([this] {
    // Rebuilding the menu under the user's pointer would swap the items they are choosing from.
    if (pmTray->isVisible()) {
      FTickWaitsForMenu = true;
      return;
    }
    RebuildTrayMenu();
    RefreshServiceList();
  });
}

void TConfigF::RunDueTickAfterMenuCloses() {
  if (!FTickWaitsForMenu) return;
  FTickWaitsForMenu = false;
  // Queued, so the click that closed the menu is handled first, on the item it was made on.
  QTimer::singleShot(0, this, &TConfigF::tmVerifyTimer);
}

void TConfigF::N1Click() {
  RunHandler([this] {
    if (isHidden()) {
      // Leave the recorded minimized state behind so the window maps at its normal size.
      setWindowState(windowState() & ~Qt::WindowMinimized);
      show();
    }
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
  });
}

void TConfigF::ApplicationEvents1Minimize() {
  RunHandler([this] {
    // With no notification area a hidden window could never be brought back: it stays an ordinary
    // minimized window with its taskbar button. While the add-services dialog is open its collection
    // must not be replaced, which the next show would do.
    if (!NotificationAreaAvailable() || FAddingServices) return;
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
    TrayIcon->show();
  });
}

}  // namespace zelkor
