// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt main window, its tray icon and tray menu, driven headless against a fake service manager: that
// widget events reach the rules and the rules' requests reach the widgets (the rules themselves are
// tested without a toolkit).

#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "Config.h"
#include "DesktopNotifier.h"
#include "ConfigDesign.h"
#include "ConfigTestSupport.h"
#include "NotificationAreas.h"
#include "ServiceRow.h"
#include "StateWords.h"
#include "TrayParts.h"

using namespace zelkor;
using namespace zelkor::testing;

namespace {

// One list row as the widgets show it: caption, machine and path columns plus the row's picture
// index. The defaulted == lets whole vectors of rows be compared in one QVERIFY or QCOMPARE.
struct TShownRow {
  QString Caption, Machine, Path;
  int Picture;
  bool operator==(const TShownRow&) const = default;
};

// Reads every top-level item in order, assuming each one is a TServiceRow, which is why a
// static_cast is used. Columns 0, 1 and 2 hold caption, machine and path, matching the
// expectations built in the first-show test.
std::vector<TShownRow> Rows(const TConfigF& window) {
  std::vector<TShownRow> rows;
  for (int index = 0; index < window.ListView1->topLevelItemCount(); ++index) {
    const auto* row = static_cast<const TServiceRow*>(window.ListView1->topLevelItem(index));
    rows.push_back({row->text(0), row->text(1), row->text(2), row->PictureIndex()});
  }
  return rows;
}

std::vector<TTrayServiceItem*> TrayItems(const TConfigF& window) {
  std::vector<TTrayServiceItem*> items;
  const QList<QAction*> actions = window.pmTray->actions();
  // Starts at 2 because the tray menu opens with the "Configuration" action and a separator, as
  // the first-show test checks. Every action after them is expected to be a service item; any
  // other action would be pushed as a null pointer.
  for (qsizetype index = 2; index < actions.size(); ++index)
    items.push_back(qobject_cast<TTrayServiceItem*>(actions[index]));
  return items;
}

QStringList TrayCaptions(const TConfigF& window) {
  QStringList captions;
  // Tray captions differ from row captions: a "&" in a caption appears doubled here, since Qt
  // menus take a single "&" as a mnemonic marker. A row shows "Unit & 1" while its item reads
  // "Unit && 1".
  for (const TTrayServiceItem* item : TrayItems(window)) captions << item->text();
  return captions;
}

QByteArray FileBytes(const QString& name) {
  QFile file(name);
  // A file that cannot be opened reads as an empty array, so two reads of a missing file compare
  // equal.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only selects the row without making it current; "Remove" acts on the selection, which is all the
// remove test needs.
void SelectRow(TConfigF& window, int index) { window.ListView1->topLevelItem(index)->setSelected(true); }

// Lets the build a show queued run, as the event loop does once the window is up.
void LetTheShowBuild(TConfigF& window) { QTRY_VERIFY(!window.Logic().ShowRefreshPending()); }

// Minimizes the way a user does and lets the deferred minimize handling run.
void MinimizeLikeTheUser(TConfigF& window) {
  // OR-ing the flag keeps any other window state bits. The single processEvents lets the deferred
  // minimize handling run before the caller checks visibility.
  window.setWindowState(window.windowState() | Qt::WindowMinimized);
  QApplication::processEvents();
}

}  // namespace

// Each test gets a fresh environment in init(). cleanup() destroys the window before the
// environment it was built under. Tests that need only one window build a local TConfigF instead
// of using ShowWindow().
class TConfigTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TConfigEnvironment> Env;
  // Set only by ShowWindow(). It is held here so cleanup() can destroy it in the right order.
  std::unique_ptr<TConfigF> Window;

  void AddLocal(const std::string& name, std::uint32_t state, const std::string& path = {}) {
    // Registers the service on the local machine "" with display name name + " display". That is
    // the caption the add dialog later gives it, e.g. "b.service display".
    Env->Manager.AddService("", name, state, name + " display", path);
  }

  TConfigF& ShowWindow() {
    // Replaces any earlier window, then waits for the build queued by the show, so callers see
    // rows and tray items already filled.
    Window = std::make_unique<TConfigF>();
    Window->show();
    LetTheShowBuild(*Window);
    return *Window;
  }

 private slots:
  // The application name is the base of the tray tooltip, which later tests compare against.
  void initTestCase() { QApplication::setApplicationName("Zelkor Service Monitor"); }

  void init() { Env = std::make_unique<TConfigEnvironment>(); }

  void cleanup() {
    Window.reset();
    Env.reset();
  }

  void theFirstShowBuildsRowsTrayItemsAndTheOverallPicture_data() {
    // Raw state values handed straight to the fake manager, one per watched service in list order.
    QTest::addColumn<QList<int>>("states");  // what the manager reports for each watched service
    QTest::addColumn<bool>("questionsRaise");
    QTest::addColumn<QList<int>>("rowPictures");
    QTest::addColumn<int>("trayPicture");
    // The overall rule itself is the logic's; here the rows, item captions and pictures reach the widgets.
    QTest::newRow("no services: green") << QList<int>{} << false << QList<int>{} << int(ssActive);
    QTest::newRow("mixed: orange") << QList<int>{4, 1, 7} << false << QList<int>{1, 2, 2} << int(ssUnknown);
    QTest::newRow("every question raises: unknown rows, red")
        << QList<int>{4, 1} << true << QList<int>{int(ssUnknown), int(ssUnknown)} << int(ssStopped);
  }
  void theFirstShowBuildsRowsTrayItemsAndTheOverallPicture() {
    QFETCH(QList<int>, states);
    QFETCH(bool, questionsRaise);
    QFETCH(QList<int>, rowPictures);
    QFETCH(int, trayPicture);
    std::vector<TWatched> watched;
    std::vector<TShownRow> expected;
    QStringList expectedCaptions;
    // Service 0 is watched on the local machine "" and every later one on "peer". Expected rows
    // keep the single "&" while expected tray captions double it.
    for (int index = 0; index < states.size(); ++index) {
      const std::string name = "unit" + std::to_string(index) + ".service";
      AddLocal(name, states[index], "/usr/bin/unit" + std::to_string(index));
      watched.push_back({index == 0 ? "" : "peer", name, "Unit & " + std::to_string(index)});
      // Copies the local record to "peer" so the same service also answers on the remote machine
      // the watched list names.
      Env->Manager.Machines["peer"].Services[name] = Env->Manager.Machines[""].Services[name];
      expected.push_back({QString("Unit & %1").arg(index), index == 0 ? "" : "peer",
                          QString("/usr/bin/unit%1").arg(index), rowPictures[index]});
      expectedCaptions << QString("Unit && %1").arg(index);
    }
    Env->WriteWatchedList(watched);
    // Every query now raises, so each row must end up unknown and the overall picture red
    // (ssStopped), as the third data row expects.
    if (questionsRaise) Env->Manager.ThrowOnQuery = [] { throw std::runtime_error("exhausted"); };

    TConfigF window;
    // Before any show the icon exists, is visible and carries the plain title, but no state has
    // been read yet.
    QCOMPARE(window.TrayIcon->PictureIndex(), ssUnknown);  // before the first show
    QVERIFY(window.TrayIcon->isVisible());
    QCOMPARE(window.TrayIcon->toolTip(), QString("Zelkor Service Monitor"));
    window.show();
    // The window is up before any manager is asked; the build follows from the event loop.
    QVERIFY(Env->Manager.Calls.empty());
    // The show only queued the build; LetTheShowBuild waits until the pending flag clears.
    QVERIFY(window.Logic().ShowRefreshPending());
    LetTheShowBuild(window);

    QVERIFY(Rows(window) == expected);
    QCOMPARE(TrayCaptions(window), expectedCaptions);
    for (int index = 0; index < rowPictures.size(); ++index)
      QCOMPARE(int(TrayItems(window)[index]->PictureIndex()), rowPictures[index]);
    // For "no services" the overall picture is ssActive; for the mixed case it is ssUnknown.
    QCOMPARE(int(window.TrayIcon->PictureIndex()), trayPicture);
    QCOMPARE(window.pmTray->actions().at(0)->text(), QString("Configuration"));
    QVERIFY(window.pmTray->actions().at(1)->isSeparator());
    // No report was raised through the environment during the build.
    QVERIFY(Env->TakeReports().isEmpty());
  }

  // A row whose state could not be read says why on every column, under its state word; the tray
  // icon's tooltip counts them under the running ones.
  void aRowThatCouldNotBeReadSaysWhyAndTheTrayCountsIt() {
    AddLocal("a.service", sc::StateRunning, "/usr/bin/a");
    AddLocal("b.service", sc::StateRunning, "/usr/bin/b");
    // Zero granted access makes b.service unreadable, so row 1 carries its state word followed by
    // the reason "Access denied".
    Env->Manager.Machines[""].Services["b.service"].GrantedAccess = 0;
    Env->WriteWatchedList({{"", "a.service", "A"}, {"", "b.service", "B"}});
    TConfigF window;
    window.show();
    LetTheShowBuild(window);
    const auto* unread = static_cast<const TServiceRow*>(window.ListView1->topLevelItem(1));
    // The expected tooltip text is taken from the row's own picture, so this check does not depend
    // on which state word an unreadable row gets.
    const QString unreadState = QString::fromStdString(RowTooltipText(unread->PictureIndex()));
    for (int column = 0; column < window.ListView1->columnCount(); ++column) {
      QCOMPARE(window.ListView1->topLevelItem(0)->toolTip(column), QString("Running"));
      QCOMPARE(window.ListView1->topLevelItem(1)->toolTip(column), unreadState + "\nAccess denied");
    }
    // Only a.service counts as running: one of two, plus a line for the one service that could not
    // be read.
    QCOMPARE(window.TrayIcon->toolTip(),
             QString::fromUtf8("Zelkor Service Monitor \xE2\x80\x94 1 of 2 running\n1 service cannot be read"));
  }

  void theTimerRunsFromTheWindowsCreationEvery30Seconds() {
    TConfigF window;
    // Checked on a window that was never shown: the timer starts at construction, not at the first
    // show.
    QVERIFY(window.tmVerify->isActive());
    QCOMPARE(window.tmVerify->interval(), 30000);
    // A coarse timer may fire early, before the states the last tick read are due.
    QCOMPARE(window.tmVerify->timerType(), Qt::PreciseTimer);
  }

  void theListsContextMenuOffersAddAndRemove() {
    TConfigF& window = ShowWindow();
    // Emitting the signal directly stands in for a right click at that point. The menu is hidden
    // afterwards so it does not stay open into the next test.
    emit window.ListView1->customContextMenuRequested(QPoint(20, 20));
    QVERIFY(QTest::qWaitForWindowExposed(window.pmService));
    QStringList captions;
    for (const QAction* item : window.pmService->actions()) captions << item->text();
    QCOMPARE(captions, (QStringList{"Add Service", "Remove"}));
    window.pmService->hide();
  }

  void aRightClickOnTheColumnHeaderOpensTheListsContextMenu() {
    TConfigF& window = ShowWindow();
    // The press lands on the header's viewport, as a real right click does.
    QWidget* header = window.ListView1->header()->viewport();
    const QPoint inside(20, header->height() / 2);
    QContextMenuEvent press(QContextMenuEvent::Mouse, inside, header->mapToGlobal(inside));
    QApplication::sendEvent(header, &press);
    QVERIFY(QTest::qWaitForWindowExposed(window.pmService));
    window.pmService->hide();
  }

  void theTrayTooltipIsTheTitleCutTo127Characters() {
    const QString title = QApplication::applicationName();
    // The name is changed before the window is built because the tooltip is taken at construction.
    // It is restored right after so later tests see the usual title; 130 characters come out as
    // 127.
    QApplication::setApplicationName(QString(130, 'x'));
    TConfigF window;
    QApplication::setApplicationName(title);
    QCOMPARE(window.TrayIcon->toolTip(), QString(127, 'x'));
  }

  void thePathColumnTakesWhatTheOtherColumnsLeave_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("draggedServiceWidth");  // 0: not dragged
    QTest::addColumn<int>("pathBeforeResize");
    QTest::addColumn<int>("pathAfterResize");
    // List width 659 minus the Service column (200) and the machine column (100) leaves 359 for
    // the path. At 759 the path gets 459.
    QTest::newRow("designed size") << 659 << 0 << 359 << 359;
    QTest::newRow("100 wider") << 759 << 0 << 459 << 459;
    // After Service is dragged to 250, a resize to 759 leaves 759 - 250 - 100 = 409 for the path.
    QTest::newRow("Service dragged 50 wider") << 759 << 250 << 459 << 409;
  }
  void thePathColumnTakesWhatTheOtherColumnsLeave() {
    QFETCH(int, windowWidth);
    QFETCH(int, draggedServiceWidth);
    QFETCH(int, pathBeforeResize);
    QFETCH(int, pathAfterResize);
    TConfigF& window = ShowWindow();
    QCOMPARE(window.ListView1->width(), 659);
    QCOMPARE(window.size(), QSize(659, 268));
    QCOMPARE(window.ListView1->columnWidth(0), 200);
    QCOMPARE(window.ListView1->columnWidth(1), 100);
    window.resize(windowWidth, 268);
    QApplication::processEvents();
    QCOMPARE(window.ListView1->columnWidth(2), pathBeforeResize);
    if (draggedServiceWidth != 0) {
      window.ListView1->header()->resizeSection(0, draggedServiceWidth);  // as a drag does
      // A drag alone does not refit the path column; only the next resize does.
      QCOMPARE(window.ListView1->columnWidth(2), pathBeforeResize);
      // Going one pixel wider and back makes a real resize happen, even though the final width
      // equals the one already set.
      window.resize(windowWidth + 1, 268);
      window.resize(windowWidth, 268);
      QApplication::processEvents();
    }
    QCOMPARE(window.ListView1->columnWidth(2), pathAfterResize);
  }

  void aListNarrowerThanTheOtherColumnsKeepsPathAtItsSmallestWidth() {
    TConfigF& window = ShowWindow();
    // At 200 wide the list cannot even hold the first two columns (300), so the path clamps to the
    // header's smallest section size.
    window.resize(200, 268);
    QApplication::processEvents();
    QCOMPARE(window.ListView1->columnWidth(2), window.ListView1->header()->minimumSectionSize());
    // The same smallest width on both toolkits, whatever the style's own header would allow.
    QCOMPARE(window.ListView1->columnWidth(2), config_design::MinimumColumnWidth);
  }

  void theCaptionCanBeEditedInPlaceAndOnlyTheShownTextChanges() {
    AddLocal("a.service", sc::StateRunning);
    Env->WriteWatchedList({{"", "a.service", "Alpha"}});
    // The watched file is read before the edit so the test can show it stays byte-for-byte the
    // same.
    const QByteArray before = FileBytes("services.xml");
    TConfigF& window = ShowWindow();
    QTreeWidgetItem* row = window.ListView1->topLevelItem(0);
    // The row is made current before editing so the in-place editor opens on column 0. findChild
    // then finds that editor's line edit.
    window.ListView1->setCurrentItem(row, 0);
    window.ListView1->editItem(row, 0);
    auto* editor = window.ListView1->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr);
    editor->setText("Renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(row->text(0), QString("Renamed"));
    // The tray item keeps the caption from the file; only the row text changed.
    QCOMPARE(TrayCaptions(window), QStringList{"Alpha"});
    QCOMPARE(FileBytes("services.xml"), before);
    // Asking the delegate for an editor on the path column (column 2) yields none, so only the
    // caption column can be edited.
    QCOMPARE(window.ListView1->itemDelegate()->createEditor(window.ListView1->viewport(), {},
                                                             window.ListView1->model()->index(0, 2)),
             nullptr);
    // The next tick rebuilds rows from the watched list, so the edited caption goes back to
    // "Alpha".
    window.Logic().tmVerifyTimer();
    QCOMPARE(window.ListView1->topLevelItem(0)->text(0), QString("Alpha"));
  }

  // A descriptor of the managers' pushed changes that becomes readable brings the change to the
  // rows and the tray shortly after, without a tick; the event loop never spins meanwhile.
  void aReadableChangeDescriptorShowsThePushedChange() {
    AddLocal("a.service", sc::StateRunning);
    Env->WriteWatchedList({{"", "a.service", "Alpha"}});
    int pipeEnds[2];
    // A non-blocking pipe stands in for the managers' change descriptor; writing one byte makes
    // the read end readable.
    QCOMPARE(pipe2(pipeEnds, O_NONBLOCK), 0);
    // Draining the read end whenever the logic takes the pushed changes keeps the descriptor from
    // staying readable, which would signal again and again.
    Env->Manager.OnTakePushed = [readEnd = pipeEnds[0]] {
      char byte = 0;
      while (read(readEnd, &byte, 1) == 1) {
      }
    };
    Env->Manager.Descriptors = {{pipeEnds[0], false}};
    TConfigF& window = ShowWindow();
    QCOMPARE(Rows(window).at(0).Picture, static_cast<int>(ssActive));

    // Calls are cleared so the final check proves the new state came from the pushed list, not
    // from asking the manager again.
    Env->Manager.Calls.clear();
    Env->Manager.Machines[""].Services["a.service"].State = sc::StateStopped;
    Env->Manager.Pushed = {{"", "a.service", sc::StateStopped}};
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(write(pipeEnds[1], "x", 1), static_cast<ssize_t>(1));
    QTRY_COMPARE_WITH_TIMEOUT(Rows(window).at(0).Picture, static_cast<int>(ssStopped), 2000);
    // The change must not show before the logic's push delay has passed; 50 ms of slack allows for
    // timer rounding.
    QVERIFY(elapsed.elapsed() >= TConfigLogic::PushRefreshDelayMs - 50);
    QCOMPARE(TrayItems(window).at(0)->PictureIndex(), ssStopped);
    QVERIFY(Env->Manager.Calls.empty());
    // An empty descriptor list makes the following ManagerPushed call run with no descriptor to
    // watch.
    Env->Manager.Descriptors = {};
    window.Logic().ManagerPushed();  // the notifier of the pipe goes before its ends are closed
    Env->Manager.OnTakePushed = nullptr;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    QVERIFY(Env->TakeReports().isEmpty());
  }

  void removeTakesTheSelectedServiceOutOfRowsTrayAndFile() {
    AddLocal("a.service", sc::StateRunning);
    AddLocal("b.service", sc::StateStopped);
    Env->WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
    TConfigF& window = ShowWindow();
    SelectRow(window, 0);
    // Removes the selected row 0, Alpha; Beta must be left everywhere.
    window.mnRemove->trigger();
    QCOMPARE(Rows(window).size(), std::size_t{1});
    QCOMPARE(Rows(window)[0].Caption, QString("Beta"));
    QCOMPARE(TrayCaptions(window), QStringList{"Beta"});
    // A newly built TServices shows that only b.service is still in the watched list.
    QCOMPARE(TServices().Count(), 1);
    QCOMPARE(QString::fromStdString(TServices().Items(0)->ServiceName()), QString("b.service"));
    // The one service left is stopped, so the overall picture follows it.
    QCOMPARE(int(window.TrayIcon->PictureIndex()), int(ssStopped));
    QVERIFY(Env->TakeReports().isEmpty());
  }

  // The 30 s refresh builds the rows anew; the row the user chose by the keyboard stays chosen, the
  // keys go on from it, and "Remove" takes the service the user chose.
  void aRefreshBetweenChoosingARowAndRemoveKeepsTheChoice() {
    for (const char* name : {"a.service", "b.service", "c.service"}) AddLocal(name, sc::StateRunning);
    Env->WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}, {"", "c.service", "Gamma"}});
    TConfigF& window = ShowWindow();
    window.ListView1->setFocus();
    QTest::keyClick(window.ListView1, Qt::Key_Down);  // the first row takes the focus
    QTest::keyClick(window.ListView1, Qt::Key_Down);
    QCOMPARE(window.ListView1->currentIndex().row(), 1);
    // Thirty seconds are advanced before each forced tick, so cached states are due and the rows
    // really are rebuilt.
    Env->AdvanceSeconds(30);
    window.Logic().tmVerifyTimer();
    QCOMPARE(window.ListView1->selectedItems().size(), 1);
    QCOMPARE(window.ListView1->selectedItems().first()->text(0), QString("Beta"));
    QCOMPARE(window.ListView1->currentIndex().row(), 1);
    // Keys go on from the kept current row: End reaches Gamma, and Up then comes back to Beta.
    QTest::keyClick(window.ListView1, Qt::Key_End);
    QCOMPARE(window.ListView1->selectedItems().first()->text(0), QString("Gamma"));
    QTest::keyClick(window.ListView1, Qt::Key_Up);
    Env->AdvanceSeconds(30);
    window.Logic().tmVerifyTimer();
    // After a second rebuild "Remove" takes Beta, the row last chosen, leaving Alpha and Gamma.
    window.mnRemove->trigger();
    QCOMPARE(TrayCaptions(window), (QStringList{"Alpha", "Gamma"}));
    QCOMPARE(TServices().Count(), 2);
    QVERIFY(Env->TakeReports().isEmpty());
  }

  void addThroughTheDialogThenRebuildsRowsAndTray() {
    AddLocal("a.service", sc::StateRunning, "/usr/bin/a");
    AddLocal("b.service", sc::StateStopped, "/usr/bin/b");
    TConfigF& window = ShowWindow();
    // The callback runs once the modal add dialog opens. Retrieve lists the two local services,
    // item 1 (b.service) is chosen and Save closes the dialog.
    WhenModalOpens("AddServiceF", [](QWidget& dialog) {
      dialog.findChild<QPushButton*>("btRetrieve")->click();
      auto* available = dialog.findChild<QListWidget*>("lbServices");
      QCOMPARE(available->count(), 2);
      available->item(1)->setSelected(true);
      QTest::keyClick(available, Qt::Key_Return);
      dialog.findChild<QPushButton*>("btSave")->click();
    });
    // Triggering runs the modal dialog to its end before returning, so the checks below see the
    // rebuilt rows.
    window.mnAddService->trigger();
    QCOMPARE(Rows(window), (std::vector<TShownRow>{{"b.service display", "", "/usr/bin/b", ssStopped}}));
    QCOMPARE(TrayCaptions(window), QStringList{"b.service display"});
    QCOMPARE(int(window.TrayIcon->PictureIndex()), int(ssStopped));
    QCOMPARE(TServices().Count(), 1);
    QVERIFY(Env->TakeReports().isEmpty());
  }

  void aTrayClickStopsARunningServiceAndStartsAStoppedOne_data() {
    // 0 is no manager state; it marks the case where the first build's state question raises.
    QTest::addColumn<int>("managerState");  // 0: the state question raises
    QTest::addColumn<QString>("expectedRequest");
    QTest::addColumn<int>("pictureAfter");
    // Every case of the click is the logic's; here a triggered item reaches it and its picture follows.
    QTest::newRow("running: stop") << int(sc::StateRunning) << "Control" << int(ssStopped);
    // A stopped service gets a start request, yet its picture stays stopped while the service is
    // still starting.
    QTest::newRow("stopped: start, still starting") << int(sc::StateStopped) << "Start" << int(ssStopped);
    QTest::newRow("unknown: neither") << 0 << "" << int(ssUnknown);
  }
  void aTrayClickStopsARunningServiceAndStartsAStoppedOne() {
    QFETCH(int, managerState);
    QFETCH(QString, expectedRequest);
    QFETCH(int, pictureAfter);
    // In the raising case the service is still registered as running, but the first build reads it
    // as unknown.
    AddLocal("a.service", managerState == 0 ? sc::StateRunning : managerState);
    AddLocal("b.service", sc::StateRunning);
    Env->WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
    if (managerState == 0) Env->Manager.ThrowOnQuery = [] { throw std::runtime_error("exhausted"); };
    TConfigF& window = ShowWindow();
    // The raising hook and the call log are cleared after the show, so only what the click does is
    // counted.
    Env->Manager.ThrowOnQuery = nullptr;
    Env->Manager.Calls.clear();
    TTrayServiceItem* clicked = TrayItems(window)[0];
    const TServiceStatus otherPicture = TrayItems(window)[1]->PictureIndex();

    clicked->trigger();

    // The bool converts to 0 or 1, so exactly one request of the expected kind, or none for the
    // unknown case.
    QCOMPARE(Env->Manager.CountCalls("Start"), std::size_t{expectedRequest == "Start"});
    QCOMPARE(Env->Manager.CountCalls("Control"), std::size_t{expectedRequest == "Control"});
    QCOMPARE(int(clicked->PictureIndex()), pictureAfter);
    QCOMPARE(TrayItems(window)[1]->PictureIndex(), otherPicture);  // until the next rebuild
    QCOMPARE(Rows(window)[0].Picture, pictureAfter);  // the rows were rebuilt
    // An unknown item asks no state at all: the unknown cached by the first build is used.
    if (expectedRequest.isEmpty()) QCOMPARE(Env->StateQuestions(), std::size_t{0});  // cached unknown
    QVERIFY(Env->TakeReports().isEmpty());
  }

  void aTickWhileTheTrayMenuIsOpenWaitsUntilItCloses() {
    AddLocal("a.service", sc::StateRunning);
    Env->WriteWatchedList({{"", "a.service", "Alpha"}});
    TConfigF& window = ShowWindow();
    window.pmTray->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(window.pmTray));
    const std::vector<TTrayServiceItem*> open = TrayItems(window);
    // The tick comes while the menu is open; the same item pointers afterwards show the tray menu
    // was not rebuilt under the user.
    window.Logic().tmVerifyTimer();
    QVERIFY(TrayItems(window) == open);
    // A click on an item of the open menu closes it and acts on that item's service before the rebuild.
    open[0]->activate(QAction::Trigger);
    window.pmTray->hide();
    QCOMPARE(Env->Manager.CountCalls("Control"), std::size_t{1});
    // Once the menu is hidden, the held tick runs and builds new items, still one per watched
    // service.
    QTRY_VERIFY(TrayItems(window) != open);
    QCOMPARE(TrayItems(window).size(), std::size_t{1});
  }

  // A StatusNotifier host draws the menu itself (ours stays hidden) and may never say it closed: the
  // held tick runs about 5 s after it was held. Our own menu on an XEmbed tray reports its closing, so
  // its tick waits for that.
  void aTickHeldForAMenuTheHostDrawsRunsAboutFiveSecondsLater() {
    AddLocal("a.service", sc::StateRunning);
    Env->WriteWatchedList({{"", "a.service", "Alpha"}});
    TConfigF& window = ShowWindow();
    // The signal is emitted without showing our menu, as when a host draws the menu itself and
    // reports only that it opened.
    emit window.pmTray->aboutToShow();  // as the host's "opened" event arrives
    const std::vector<TTrayServiceItem*> held = TrayItems(window);
    QElapsedTimer clock;
    clock.start();
    window.Logic().tmVerifyTimer();
    QVERIFY(TrayItems(window) == held);
    // The 8 s wait leaves room above the roughly 5 s hold. The 4500 ms lower bound proves the
    // rebuild did not come at once.
    QTRY_VERIFY_WITH_TIMEOUT(TrayItems(window) != held, 8000);
    QVERIFY2(clock.elapsed() >= 4500, qPrintable(QString::number(clock.elapsed())));

    window.pmTray->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(window.pmTray));
    const std::vector<TTrayServiceItem*> open = TrayItems(window);
    window.Logic().tmVerifyTimer();
    // With our own menu open, the wait runs past the held-tick deadline and the items must still
    // be the same ones; only hiding the menu releases the tick.
    QTest::qWait(TConfigLogic::HeldTickDeadlineMs + 500);
    QVERIFY(TrayItems(window) == open);
    window.pmTray->hide();
    QTRY_VERIFY(TrayItems(window) != open);
    QVERIFY(Env->TakeReports().isEmpty());
  }

  void aClickOnANotificationBringsTheHiddenWindowBackAsConfigurationDoes() {
    // An empty list suffices, since only visibility is checked.
    Env->WriteWatchedList({});
    TConfigF& window = ShowWindow();
    // The default environment has a notification area, so minimizing hides the window.
    MinimizeLikeTheUser(window);
    QVERIFY(window.isHidden());
    emit window.Notifier->Clicked();
    // Bringing the window back queues a build like the first show, so the test waits for it.
    LetTheShowBuild(window);
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
  }

  void aSecondShowRereadsTheFileAndAsksEveryStateAgain() {
    AddLocal("a.service", sc::StateRunning);
    AddLocal("b.service", sc::StateRunning);
    Env->WriteWatchedList({{"", "a.service", "Alpha"}});
    TConfigF& window = ShowWindow();
    // The file is rewritten after the first show, so only a fresh read can find Beta.
    Env->WriteWatchedList({{"", "a.service", "Alpha"}, {"", "b.service", "Beta"}});
    Env->Manager.Calls.clear();

    MinimizeLikeTheUser(window);
    QVERIFY(window.isHidden());
    QCOMPARE(TrayCaptions(window), QStringList{"Alpha"});  // hidden: nothing read yet
    window.N1->trigger();
    LetTheShowBuild(window);

    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QCOMPARE(TrayCaptions(window), (QStringList{"Alpha", "Beta"}));
    // Both states are asked again although no time passed, so no cache survives from the earlier
    // show; both paths are asked too.
    QCOMPARE(Env->StateQuestions(), std::size_t{2});  // no cache carried over, though 0 s went by
    QCOMPARE(Env->PathQuestions(), std::size_t{2});
  }

  void withoutANotificationAreaMinimizeKeepsAnOrdinaryWindow() {
    // The default environment is destroyed before the one built with false replaces it, so the two
    // never exist at once.
    Env.reset();
    Env = std::make_unique<TConfigEnvironment>(false);
    TConfigF& window = ShowWindow();
    MinimizeLikeTheUser(window);
    QVERIFY(window.isVisible());
    QVERIFY(window.isMinimized());
  }

  void theWaitCursorShowsWhileAManagerIsAsked() {
    AddLocal("a.service", sc::StateRunning);
    Env->WriteWatchedList({{"", "a.service", "Alpha"}});
    QList<int> shapes;
    // The hook never raises here; it records the override cursor shape at each manager query, or
    // -1 when none is set.
    Env->Manager.ThrowOnQuery = [&shapes] {
      const QCursor* cursor = QApplication::overrideCursor();
      shapes << (cursor != nullptr ? int(cursor->shape()) : -1);
    };
    TConfigF& window = ShowWindow();
    TrayItems(window)[0]->trigger();
    QVERIFY(!shapes.isEmpty());
    // Every recorded query ran under the wait cursor, and the override is gone once the click has
    // been handled.
    QCOMPARE(shapes, QList<int>(shapes.size(), int(Qt::WaitCursor)));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void aNotificationAreaThatGoesAwayGivesTheHiddenWindowBackMinimized() {
    TConfigF& window = ShowWindow();
    MinimizeLikeTheUser(window);
    QVERIFY(window.isHidden());
    {
      // The notification area is away only inside this scope.
      const TScopedNotificationArea gone(false);
      // The window must come back within three polls of the area check.
      QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 3 * TConfigF::NotificationAreaPollMs);
      QVERIFY(window.isMinimized());
      // Coming back queues a build; the test waits for it while the area is still away.
      LetTheShowBuild(window);
    }
  }

  // Qt keeps the kind of area its first tray icon went to for the whole run: with no area at start the
  // icon waits for one, and the area that comes later gets it, showing the state so far.
  void aNotificationAreaThatAppearsAfterTheStartGetsTheIcon_data() {
    QTest::addColumn<bool>("xembedTray");
    QTest::addColumn<bool>("statusNotifierHost");
    QTest::newRow("a StatusNotifier host") << false << true;
    QTest::newRow("an XEmbed tray, once it stood for a look") << true << false;
  }
  void aNotificationAreaThatAppearsAfterTheStartGetsTheIcon() {
    QFETCH(bool, xembedTray);
    QFETCH(bool, statusNotifierHost);
    Env.reset();
    // This environment starts with no notification area, so the window makes no tray icon.
    Env = std::make_unique<TConfigEnvironment>(false);
    AddLocal("a.service", sc::StateStopped);
    Env->WriteWatchedList({{"", "a.service", "Alpha"}});
    TConfigF& window = ShowWindow();
    QCOMPARE(window.TrayIcon, nullptr);
    MinimizeLikeTheUser(window);
    QVERIFY(window.isVisible());  // nothing to hide into yet
    // The window is restored before the area appears, so the later minimize is checked from a
    // normal state.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    QApplication::processEvents();

    // The scoped area offers the XEmbed tray or the StatusNotifier host as this data row says.
    const TScopedNotificationArea panel(TNotificationAreas{xembedTray, statusNotifierHost, statusNotifierHost});
    QTRY_VERIFY_WITH_TIMEOUT(window.TrayIcon != nullptr, 3 * TConfigF::NotificationAreaPollMs);
    QVERIFY(window.TrayIcon->isVisible());
    // The late icon carries the state read so far: one watched service, stopped, none running.
    QCOMPARE(window.TrayIcon->toolTip(), QString::fromUtf8("Zelkor Service Monitor \u2014 0 of 1 running"));
    QCOMPARE(int(window.TrayIcon->PictureIndex()), int(ssStopped));
    QCOMPARE(window.TrayIcon->contextMenu(), window.pmTray);
    // Exactly one tray icon child exists, so the late icon was created once and not duplicated.
    QCOMPARE(window.findChildren<QSystemTrayIcon*>().size(), 1);
    MinimizeLikeTheUser(window);
    // With an area now present, minimizing hides the window into it.
    QVERIFY(window.isHidden());
    QVERIFY(Env->TakeReports().isEmpty());
  }

  void closingTheWindowAnnouncesTheEndOfTheProgram() {
    TConfigF& window = ShowWindow();
    QSignalSpy closed(&window, &TConfigF::Closed);
    window.close();
    // Closing the window emits Closed exactly once.
    QCOMPARE(closed.count(), 1);
  }
};

// Builds the application object and runs each private slot as a test, with init() before and
// cleanup() after every one.
QTEST_MAIN(TConfigTest)
#include "ConfigTest.moc"
