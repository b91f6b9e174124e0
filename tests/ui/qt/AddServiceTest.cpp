// SPDX-License-Identifier: GPL-3.0-or-later
// The add-services dialog on Qt: its controls and their geometry, and real clicks, keys, drags and
// drops reaching its rules. What the rules decide is tested without a toolkit (AddServiceLogicTest,
// ListPressRulesTest); here a case or two shows that each kind of event gets there and back.

#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "AddService.h"
#include "DesignFont.h"
#include "DragSourceList.h"
#include "ErrorReport.h"
#include "FakeServiceManager.h"
#include "ListWidgetEntries.h"
#include "Services.h"
#include "ZelkorError.h"

using namespace zelkor;
using zelkor::testing::TFakeServiceManager;

namespace {

const QString RemoteName = QStringLiteral("FARAWAY");

// The dialog's controls, found by their names as any user of the form would.
struct TControls {
  explicit TControls(TAddServiceF& dialog)
      : Dialog(dialog),
        Available(dialog.findChild<TDragSourceListWidget*>(QStringLiteral("lbServices"))),
        Retrieve(dialog.findChild<QPushButton*>(QStringLiteral("btRetrieve"))),
        RemoteBox(dialog.findChild<QCheckBox*>(QStringLiteral("cbRemoteMachine"))),
        MachineField(dialog.findChild<QLineEdit*>(QStringLiteral("edRemoteMachine"))),
        Selected(dialog.findChild<QListWidget*>(QStringLiteral("lbServicesSelected"))),
        Save(dialog.findChild<QPushButton*>(QStringLiteral("btSave"))) {}

  // Shows the dialog and waits until it can take input.
  bool Show() const {
    Dialog.show();
    return QTest::qWaitForWindowExposed(&Dialog);
  }

  bool Complete() const { return Available && Retrieve && RemoteBox && MachineField && Selected && Save; }

  void ClickRetrieve() const { QTest::mouseClick(Retrieve, Qt::LeftButton); }
  void ClickRemoteBox() const { QTest::mouseClick(RemoteBox, Qt::LeftButton, {}, QPoint(8, RemoteBox->height() / 2)); }
  void TypeMachine(const QString& text) const {
    MachineField->clear();
    QTest::keyClicks(MachineField, text);
  }
  QPoint CentreOf(const QListWidget& list, int row) const { return list.visualItemRect(list.item(row)).center(); }
  void ClickEntry(int row, Qt::KeyboardModifiers modifiers = {}) const {
    QTest::mouseClick(Available->viewport(), Qt::LeftButton, modifiers, CentreOf(*Available, row));
  }
  // Selects exactly these rows of a list (by the selection model: how they got selected is not
  // what the caller tests).
  static void Select(QListWidget& list, const QList<int>& rows) {
    list.clearSelection();
    for (const int row : rows) list.item(row)->setSelected(true);
  }
  void PickByEnter(const QList<int>& rows) const {
    Select(*Available, rows);
    QTest::keyClick(Available, Qt::Key_Return);
  }

  TAddServiceF& Dialog;
  TDragSourceListWidget* Available;
  QPushButton* Retrieve;
  QCheckBox* RemoteBox;
  QLineEdit* MachineField;
  QListWidget* Selected;
  QPushButton* Save;
};

QStringList Texts(const QListWidget& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
  return texts;
}

QStringList KeyNames(const QListWidget& list) {
  QStringList names;
  for (int row = 0; row < list.count(); ++row) {
    const TString* key = TListWidgetEntries::ObjectOf(*list.item(row));
    names << (key != nullptr ? QString::fromStdString(key->Value) : QStringLiteral("<none>"));
  }
  return names;
}

QList<int> SelectedRows(const QListWidget& list) {
  QList<int> rows;
  for (int row = 0; row < list.count(); ++row) {
    if (list.item(row)->isSelected()) rows << row;
  }
  return rows;
}

// (machine, key name, display name) of every watched service, in order.
QStringList Watched(const TServices& services) {
  QStringList watched;
  for (int index = 0; index < services.Count(); ++index) {
    const TService& service = *services.Items(index);
    watched << QString::fromStdString(service.Machine() + "|" + service.ServiceName() + "|" +
                                      service.ServiceDescription());
  }
  return watched;
}

int VisibleTopLevelWindows() {
  int visible = 0;
  for (const QWidget* widget : QApplication::topLevelWidgets()) visible += widget->isVisible() ? 1 : 0;
  return visible;
}

void PressEnter(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Return); }

// What a drag brings to a widget on its way to a drop: entering, moving over it, letting go. Qt
// delivers the drop only to the widget that took the drag while it moved.
struct TDragOutcome {
  bool Entered = false;
  bool Moved = false;
  bool Dropped = false;
};

TDragOutcome DragOnto(QWidget& target, const QMimeData& data, QPoint point) {
  TDragOutcome outcome;
  QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  outcome.Entered = enter.isAccepted();
  QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &move);
  outcome.Moved = move.isAccepted();
  QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  outcome.Dropped = drop.isAccepted();
  return outcome;
}

}  // namespace

class TAddServiceTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> FDirectory;
  QString FPreviousDirectory;
  std::unique_ptr<TFakeServiceManager> FManager;
  std::unique_ptr<TScopedServiceManager> FManagerInPlace;

  // Runs the dialog through AddService; act gets the open dialog. Whatever act leaves open is closed
  // by the window's close control, so a failed check never leaves the test waiting.
  bool RunAddService(TServices& services, const std::function<void(TControls&)>& act) {
    bool reached = false;
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<TAddServiceF*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      reached = true;
      TControls controls(*dialog);
      if (controls.Complete()) act(controls);
      if (dialog->isVisible()) dialog->windowHandle()->close();
    });
    TAddServiceF::AddService(services);
    return reached;
  }

  std::optional<std::string> LastOpenedMachine() const {
    for (auto call = FManager->Calls.rbegin(); call != FManager->Calls.rend(); ++call) {
      if (call->Operation == "OpenManager") return call->Machine;
    }
    return std::string("<never opened>");
  }

 private slots:
  void init() {
    FDirectory = std::make_unique<QTemporaryDir>();
    QVERIFY(FDirectory->isValid());
    FPreviousDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDirectory->path()));
    FManager = std::make_unique<TFakeServiceManager>();
    FManager->AddService("", "Alpha", sc::StateRunning, "Alpha Service");
    FManager->AddService("", "Beta", sc::StateStopped, "Beta Service");
    FManager->AddService("", "Gamma", sc::StateStopped, "Gamma Service");
    FManager->AddService("", "Delta", sc::StateRunning, "Delta Service");
    FManager->AddService(RemoteName.toStdString(), "Remote1", sc::StateRunning, "Remote One");
    FManagerInPlace = std::make_unique<TScopedServiceManager>(*FManager);
  }

  void cleanup() {
    FManagerInPlace.reset();
    FManager.reset();
    QDir::setCurrent(FPreviousDirectory);
    FDirectory.reset();
  }

  void opensWithItsControlsCaptionsAndFocus() {
    TAddServiceF dialog;
    TControls controls(dialog);
    QVERIFY(controls.Complete());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.objectName(), QStringLiteral("AddServiceF"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("AddServiceF"));
    QCOMPARE(dialog.size(), QSize(714, 267));
    QCOMPARE(dialog.font().pointSize(), 8);
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) QCOMPARE(dialog.font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(controls.Retrieve->text(), QStringLiteral("Retrieve Services"));
    QCOMPARE(controls.RemoteBox->text(), QStringLiteral("Remote Machine"));
    QCOMPARE(controls.Save->text(), QStringLiteral("Salvar"));
    // Whatever font the platform offers, the captions are not cut short by the fixed sizes.
    for (const QAbstractButton* control : {static_cast<QAbstractButton*>(controls.Retrieve),
                                           static_cast<QAbstractButton*>(controls.Save)}) {
      QVERIFY2(control->fontMetrics().horizontalAdvance(control->text()) + 8 <= control->width(),
               qPrintable(control->text()));
    }
    QVERIFY(controls.RemoteBox->fontMetrics().horizontalAdvance(controls.RemoteBox->text()) + 17 <=
            controls.RemoteBox->width());
    const QList<std::pair<QString, QString>> captions = {{"Label1", "Available Services"},
                                                          {"Label2", "Selected Services"},
                                                          {"Label3", "Drag and Drop to Select services"}};
    for (const auto& [name, caption] : captions) {
      const auto* label = dialog.findChild<QLabel*>(name);
      QVERIFY2(label != nullptr, qPrintable(name));
      QCOMPARE(label->text(), caption);
    }
    QCOMPARE(controls.Available->count(), 0);
    QCOMPARE(controls.Selected->count(), 0);
    QVERIFY(!controls.RemoteBox->isChecked());
    QVERIFY(controls.MachineField->text().isEmpty());
    QVERIFY(!controls.MachineField->isVisible());
    QCOMPARE(controls.Available->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(controls.Selected->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(!controls.Retrieve->isDefault() && !controls.Retrieve->autoDefault());
    QVERIFY(!controls.Save->isDefault() && !controls.Save->autoDefault());
    QCOMPARE(dialog.focusWidget(), controls.Available);
  }

  void tabVisitsTheControlsInTheirOrder() {
    TAddServiceF dialog;
    TControls controls(dialog);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    controls.ClickRemoteBox();  // the machine field takes part only while it is shown
    controls.Available->setFocus();
    const QList<QWidget*> order = {controls.Retrieve, controls.RemoteBox, controls.MachineField,
                                   controls.Selected, controls.Save, controls.Available};
    for (QWidget* expected : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), expected);
    }
  }

  void controlsFollowTheirAnchorsWhenResized_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("designed");
    QTest::addColumn<QRect>("resized");  // after the window grew by 100 x 60
    // Where every control goes is Anchored()'s; these show that a resize of the window applies it.
    QTest::newRow("right list grows both ways") << "lbServicesSelected" << QRect(360, 48, 349, 185)
                                                << QRect(360, 48, 449, 245);
    // Captions size themselves to their text: only where they stand is fixed.
    QTest::newRow("hint follows the bottom") << "Label3" << QRect(8, 234, 0, 0) << QRect(8, 294, 0, 0);
  }

  void controlsFollowTheirAnchorsWhenResized() {
    QFETCH(QString, name);
    QFETCH(QRect, designed);
    QFETCH(QRect, resized);
    TAddServiceF dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QWidget* control = dialog.findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    const auto shape = [](const QRect& actual, const QRect& expected) {
      return expected.size().isEmpty() ? QRect(actual.topLeft(), QSize(0, 0)) : actual;
    };
    QCOMPARE(shape(control->geometry(), designed), designed);
    dialog.resize(814, 327);
    QCOMPARE(shape(control->geometry(), resized), resized);
    dialog.resize(714, 267);
    QCOMPARE(shape(control->geometry(), designed), designed);
  }

  void boxShowsAndHidesTheFieldWhichKeepsItsText() {
    TAddServiceF dialog;
    TControls controls(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    controls.ClickRemoteBox();
    QVERIFY(controls.MachineField->isVisible());
    controls.TypeMachine(RemoteName);
    controls.ClickRemoteBox();
    QVERIFY(!controls.MachineField->isVisible());
    QCOMPARE(controls.MachineField->text(), RemoteName);
    controls.RemoteBox->setChecked(true);  // any change of state, not only a click
    QVERIFY(controls.MachineField->isVisible());
    QCOMPARE(controls.MachineField->text(), RemoteName);
  }

  // Which machine is listed for which box and field is the rules'; here the real box and field are read.
  void retrieveListsTheMachineTheBoxAndFieldName_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QStringList>("listed");
    const QStringList local = {"Alpha Service", "Beta Service", "Gamma Service", "Delta Service"};
    QTest::newRow("cleared, field holds a name: local") << false << RemoteName << "" << local;
    QTest::newRow("ticked, named machine") << true << RemoteName << RemoteName << QStringList{"Remote One"};
    QTest::newRow("ticked, name with a space: asked and kept as typed") << true << " FARAWAY" << " FARAWAY" << QStringList{};
  }

  void retrieveListsTheMachineTheBoxAndFieldName() {
    QFETCH(bool, ticked);
    QFETCH(QString, typed);
    QFETCH(QString, asked);
    QFETCH(QStringList, listed);
    TAddServiceF dialog;
    TControls controls(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Fill both lists first: a retrieval starts from nothing, whatever machine it lists.
    controls.ClickRetrieve();
    controls.PickByEnter({0, 1});
    QCOMPARE(controls.Selected->count(), 2);

    controls.ClickRemoteBox();
    controls.TypeMachine(typed);
    if (!ticked) controls.ClickRemoteBox();
    FManager->Calls.clear();
    controls.ClickRetrieve();

    QCOMPARE(LastOpenedMachine(), std::optional<std::string>(asked.toStdString()));
    QCOMPARE(Texts(*controls.Available), listed);
    QCOMPARE(controls.MachineField->text(), typed);  // only read, never changed
    QCOMPARE(controls.Selected->count(), 0);
    QCOMPARE(VisibleTopLevelWindows(), 1);  // no message of its own
    QCOMPARE(QApplication::overrideCursor(), nullptr);  // the wait cursor went with the listing
  }

  void listEntriesCarryTheKeyNames() {
    TAddServiceF dialog;
    TControls controls(dialog);
    QVERIFY(controls.Show());
    controls.ClickRetrieve();
    QCOMPARE(KeyNames(*controls.Available), (QStringList{"Alpha", "Beta", "Gamma", "Delta"}));
    controls.PickByEnter({1, 3});
    QCOMPARE(KeyNames(*controls.Selected), (QStringList{"Beta", "Delta"}));
    // A copy has a key name of its own, never the left entry's.
    QVERIFY(TListWidgetEntries::ObjectOf(*controls.Selected->item(0)) !=
            TListWidgetEntries::ObjectOf(*controls.Available->item(1)));
  }

  // The order and ownership of the copies are the rules'; here Return, the keypad's Enter and a real
  // drop of the left list's data reach them.
  void enterAndDropCopyTheSelection_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Return") << "return";
    QTest::newRow("keypad Enter") << "enter";
    QTest::newRow("drop") << "drop";
  }

  void enterAndDropCopyTheSelection() {
    QFETCH(QString, how);
    TAddServiceF dialog;
    TControls controls(dialog);
    QVERIFY(controls.Show());
    controls.ClickRetrieve();
    TControls::Select(*controls.Available, {2, 0});

    if (how == "drop") {
      TListDragData dragged(*controls.Available);
      const QPoint anywhere = controls.Selected->viewport()->rect().bottomRight() - QPoint(3, 3);
      QVERIFY(DragOnto(*controls.Selected->viewport(), dragged, anywhere).Dropped);
    } else {
      QTest::keyClick(controls.Available, how == "return" ? Qt::Key_Return : Qt::Key_Enter,
                      how == "return" ? Qt::NoModifier : Qt::KeypadModifier);
    }

    QCOMPARE(Texts(*controls.Selected), (QStringList{"Alpha Service", "Gamma Service"}));
    QCOMPARE(KeyNames(*controls.Selected), (QStringList{"Alpha", "Gamma"}));
    QCOMPARE(SelectedRows(*controls.Selected), QList<int>{});
    QCOMPARE(SelectedRows(*controls.Available), (QList<int>{0, 2}));
    QCOMPARE(dialog.isVisible(), true);
  }

  void rightListTakesOnlyDragsOfTheDialogsLists_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the left list") << "left" << true;
    QTest::newRow("text from elsewhere") << "text" << false;
    QTest::newRow("a list of another window") << "foreign" << false;
  }

  void rightListTakesOnlyDragsOfTheDialogsLists() {
    QFETCH(QString, from);
    QFETCH(bool, accepted);
    TAddServiceF dialog;
    TControls controls(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    controls.ClickRetrieve();
    controls.ClickEntry(0);
    QListWidget foreignList;
    foreignList.addItem(QStringLiteral("Foreign"));
    foreignList.item(0)->setSelected(true);
    std::unique_ptr<QMimeData> data;
    if (from == "left") data = std::make_unique<TListDragData>(*controls.Available);
    if (from == "foreign") data = std::make_unique<TListDragData>(foreignList);
    if (from == "text") {
      data = std::make_unique<QMimeData>();
      data->setText(QStringLiteral("Alpha"));
    }
    const TDragOutcome outcome = DragOnto(*controls.Selected->viewport(), *data, QPoint(10, 10));
    QCOMPARE(outcome.Entered, accepted);
    QCOMPARE(outcome.Moved, accepted);
    QCOMPARE(outcome.Dropped, accepted);
    QCOMPARE(controls.Selected->count(), accepted ? 1 : 0);
    // The left list never takes a drop, and the right list never starts one.
    QVERIFY(!controls.Available->acceptDrops() && !controls.Available->viewport()->acceptDrops());
    QVERIFY(!controls.Selected->dragEnabled());
  }

  // What a press, move and release mean is TListPressRules'; these rows show that real mouse events on
  // the list get to it and that each answer is carried out: the selection kept, a drag started at the
  // threshold, a plain click replayed without modifiers, Qt's own extended selection. Row numbers
  // refer to the left list: Alpha, Beta, Gamma, Delta.
  void pressesAndMovesFollowTheDragRules_data() {
    QTest::addColumn<QString>("clicks");        // "2" plain click, "c2" Ctrl-click, "s2" Shift-click
    QTest::addColumn<QList<int>>("selectedBefore");
    QTest::addColumn<int>("pressRow");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("move");           // from the press point, button held
    QTest::addColumn<bool>("dragStarts");
    QTest::addColumn<QList<int>>("selectedAfter");
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("selected entry: selection kept, drags at 5 px across")
        << "1 c3" << QList<int>{1, 3} << 3 << none << QPoint(5, 0) << true << QList<int>{1, 3};
    QTest::newRow("selected entry: 4 px both ways, released, alone selected")
        << "1 c3" << QList<int>{1, 3} << 3 << none << QPoint(4, 4) << false << QList<int>{3};
    QTest::newRow("selected entry with Ctrl, released at once: plain click")
        << "1 c3" << QList<int>{1, 3} << 1 << ctrl << QPoint(0, 0) << false << QList<int>{1};
    QTest::newRow("unselected entry: selected alone, then drags")
        << "1 c3" << QList<int>{1, 3} << 0 << none << QPoint(6, 0) << true << QList<int>{0};
    QTest::newRow("Shift on unselected: range, no drag")
        << "1" << QList<int>{1} << 3 << shift << QPoint(20, 0) << false << QList<int>{1, 2, 3};
  }

  void pressesAndMovesFollowTheDragRules() {
    QFETCH(QString, clicks);
    QFETCH(QList<int>, selectedBefore);
    QFETCH(int, pressRow);
    QFETCH(int, modifiers);
    QFETCH(QPoint, move);
    QFETCH(bool, dragStarts);
    QFETCH(QList<int>, selectedAfter);
    TAddServiceF dialog;
    TControls controls(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    controls.ClickRetrieve();
    for (const QString& click : clicks.split(' ')) {
      const Qt::KeyboardModifiers held = click.startsWith('c')   ? Qt::ControlModifier
                                         : click.startsWith('s') ? Qt::ShiftModifier
                                                                 : Qt::NoModifier;
      controls.ClickEntry(click.right(1).toInt(), held);
    }
    QCOMPARE(SelectedRows(*controls.Available), selectedBefore);

    QSignalSpy drags(controls.Available, &TDragSourceListWidget::DragStarting);
    QWidget* viewport = controls.Available->viewport();
    const QPoint pressed = controls.CentreOf(*controls.Available, pressRow);
    const auto keys = static_cast<Qt::KeyboardModifiers>(modifiers);
    QTest::mousePress(viewport, Qt::LeftButton, keys, pressed);
    // Creep towards the end point one pixel at a time, keys still held, as a real pointer does; a
    // drag starts on the first step that is 5 pixels away across or down.
    const int steps = std::max(std::abs(move.x()), std::abs(move.y()));
    for (int step = 1; step <= steps; ++step) {
      const QPoint offset(move.x() * step / steps, move.y() * step / steps);
      const QPoint at = pressed + offset;
      QMouseEvent moved(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, keys);
      QApplication::sendEvent(viewport, &moved);
      const bool farEnough = std::max(std::abs(offset.x()), std::abs(offset.y())) >= 5;
      QCOMPARE(drags.count(), dragStarts && farEnough ? 1 : 0);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, keys, pressed + move);

    QCOMPARE(drags.count(), dragStarts ? 1 : 0);
    QCOMPARE(SelectedRows(*controls.Available), selectedAfter);
    QCOMPARE(controls.Selected->count(), 0);  // a drag that lands nowhere copies nothing
  }

  // A right press on an unselected entry must not replace a multi-selection: Enter or a drag would then
  // copy the wrong set. Both lists, plain and double clicks, and the middle button alike.
  void aPressOfAnotherButtonLeavesEitherListsSelectionAlone() {
    TAddServiceF dialog;
    TControls controls(dialog);
    QVERIFY(controls.Show());
    controls.ClickRetrieve();
    controls.PickByEnter({0, 1, 2, 3});
    TControls::Select(*controls.Available, {0, 2});
    TControls::Select(*controls.Selected, {1, 3});
    for (QListWidget* list : {static_cast<QListWidget*>(controls.Available), controls.Selected}) {
      const QList<int> before = SelectedRows(*list);
      for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        for (const int row : {1, 2}) {  // an unselected entry and a selected one of the left list
          const QPoint at = controls.CentreOf(*list, row);
          QTest::mouseClick(list->viewport(), button, {}, at);
          QTest::mouseClick(list->viewport(), button, Qt::ControlModifier, at);
          QTest::mouseDClick(list->viewport(), button, {}, at);
          QCOMPARE(SelectedRows(*list), before);
        }
      }
    }
    // Enter still copies what the user picked with the left button.
    PressEnter(controls.Available);
    QCOMPARE(KeyNames(*controls.Selected), (QStringList{"Alpha", "Beta", "Gamma", "Delta", "Alpha", "Gamma"}));
  }

  // Where the window system puts a new window, not centred by Qt over whatever window is active.
  void theDialogIsPlacedByTheWindowSystemNotCentred() {
    QWidget elsewhere;
    elsewhere.setGeometry(300, 200, 200, 150);
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
    elsewhere.activateWindow();
    TAddServiceF dialog;
    const QPoint unplaced = dialog.pos();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.testAttribute(Qt::WA_Moved));
    QCOMPARE(dialog.pos(), unplaced);
  }

  // A failure inside a handler of the dialog is reported like the main window's and never travels
  // into Qt's event loop, which could end the program.
  void aFailingHandlerIsReportedAndTheDialogStaysOpen() {
    QList<std::pair<QString, QString>> reports;
    const TScopedErrorReportSink sink([&reports](const QString& caption, const QString& text) {
      reports.append({caption, text});
    });
    FManager->ThrowOnEnumerate = [] { throw std::bad_alloc(); };
    TServices services;
    bool stayedOpen = false;
    QVERIFY(RunAddService(services, [&](TControls& controls) {
      controls.ClickRetrieve();
      QTRY_COMPARE(reports.size(), 1);
      stayedOpen = controls.Dialog.isVisible();
    }));
    QVERIFY(stayedOpen);
    QCOMPARE(reports.value(0).second, QStringLiteral("Out of memory."));
    QCOMPARE(services.Count(), 0);
  }

  // Which entries go is the rules'; here the Delete key gets there and the items leave the widget.
  void deleteRemovesTheSelectedEntriesOfTheRightList_data() {
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("first and third") << QList<int>{0, 2} << QStringList{"Beta", "Delta"};
    QTest::newRow("the last two") << QList<int>{2, 3} << QStringList{"Alpha", "Beta"};
  }

  void deleteRemovesTheSelectedEntriesOfTheRightList() {
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, remaining);
    TAddServiceF dialog;
    TControls controls(dialog);
    QVERIFY(controls.Show());
    controls.ClickRetrieve();
    controls.PickByEnter({0, 1, 2, 3});
    controls.Available->item(1)->setSelected(false);
    TControls::Select(*controls.Selected, selected);
    QTest::keyClick(controls.Selected, Qt::Key_Delete);
    QCOMPARE(KeyNames(*controls.Selected), remaining);
    QCOMPARE(KeyNames(*controls.Available), (QStringList{"Alpha", "Beta", "Gamma", "Delta"}));
    QCOMPARE(SelectedRows(*controls.Available), (QList<int>{0, 2, 3}));
  }

  void otherKeysInTheListsChangeNothing() {
    TAddServiceF dialog;
    TControls controls(dialog);
    QVERIFY(controls.Show());
    controls.ClickRetrieve();
    controls.PickByEnter({0});
    controls.Selected->item(0)->setSelected(true);
    QTest::keyClick(controls.Available, Qt::Key_Delete);
    QTest::keyClick(controls.Selected, Qt::Key_Return);
    TControls::Select(*controls.Available, {});
    PressEnter(controls.Available);  // Enter with nothing selected
    QCOMPARE(controls.Available->count(), 4);
    QCOMPARE(KeyNames(*controls.Selected), QStringList{"Alpha"});
  }

  void closingAddsTheRightListHoweverTheDialogCloses_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Salvar clicked") << "click";
    QTest::newRow("Enter on a focused Salvar") << "enter";
    QTest::newRow("window close control") << "close";
  }

  void closingAddsTheRightListHoweverTheDialogCloses() {
    QFETCH(QString, how);
    TServices services;
    bool closed = false;
    QVERIFY(RunAddService(services, [&](TControls& controls) {
      controls.ClickRetrieve();
      controls.PickByEnter({2, 0});
      if (how == "click") QTest::mouseClick(controls.Save, Qt::LeftButton);
      if (how == "enter") {
        controls.Save->setFocus();
        PressEnter(controls.Save);
      }
      if (how == "close") controls.Dialog.windowHandle()->close();
      closed = !controls.Dialog.isVisible();
    }));
    QVERIFY(closed);
    QCOMPARE(Watched(services), (QStringList{"|Alpha|Alpha Service", "|Gamma|Gamma Service"}));
    QVERIFY(QFile::exists(QStringLiteral("services.xml")));
  }

  void escapeAndEnterElsewhereDoNotClose() {
    TServices services;
    bool stayedOpen = false;
    QVERIFY(RunAddService(services, [&](TControls& controls) {
      controls.ClickRetrieve();
      controls.PickByEnter({1});
      FManager->Calls.clear();
      for (QWidget* focus : {static_cast<QWidget*>(controls.Available), static_cast<QWidget*>(controls.Selected),
                             static_cast<QWidget*>(controls.Save)}) {
        QTest::keyClick(focus, Qt::Key_Escape);
      }
      controls.ClickRemoteBox();
      PressEnter(controls.MachineField);  // no default button to press
      stayedOpen = controls.Dialog.isVisible() && FManager->Calls.empty();
    }));
    QVERIFY(stayedOpen);
    QCOMPARE(Watched(services), QStringList{"|Beta|Beta Service"});
  }

  void enterOnAFocusedRetrieveButtonRetrieves() {
    TAddServiceF dialog;
    TControls controls(dialog);
    QVERIFY(controls.Show());
    controls.Retrieve->setFocus();
    PressEnter(controls.Retrieve);
    QCOMPARE(controls.Available->count(), 4);
  }

  // The hand-over's rules are tested without Qt; here its error leaves the modal dialog and AddService
  // with the dialog gone.
  void failedHandOverKeepsWhatWasAddedAndRaises() {
    TServices services;
    // From here on the services file cannot be written: a directory stands in its place.
    QVERIFY(QDir().mkdir(QStringLiteral("services.xml")));
    bool raised = false;
    try {
      RunAddService(services, [](TControls& controls) {
        controls.ClickRetrieve();
        controls.PickByEnter({0, 1, 2});
      });
    } catch (const TZelkorError& error) {
      raised = true;
      QVERIFY(QString::fromStdString(error.what()).contains(QStringLiteral("services.xml")));
    }
    QVERIFY(raised);
    // The first hand-over took the record before its write failed; the rest were never handed over.
    QCOMPARE(Watched(services), QStringList{"|Alpha|Alpha Service"});
    const QWidgetList windows = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWidget* window) {
      return qobject_cast<TAddServiceF*>(window) != nullptr;
    }));
  }

  // Loading the free Tahoma is the last step of this suite's font story: from here on the dialogs of
  // this process use it. Its captions then fit their designed sizes without narrowing.
  void theFreeTahomaIsLoadedAndItsCaptionsFitAsDesigned() {
    // Whether the package is there is asked of dpkg, so that a wrong path of the program's own fails
    // instead of passing for a missing package.
    QFile installed(QStringLiteral("/var/lib/dpkg/info/fonts-wine.list"));
    if (!installed.open(QIODevice::ReadOnly)) QSKIP("fonts-wine is not installed");
    const QStringList packageFiles = QString::fromUtf8(installed.readAll()).split(QLatin1Char('\n'));
    for (const QString& file : DesignFontFiles()) {
      QVERIFY2(packageFiles.contains(file), qPrintable(file + " is not a file of fonts-wine"));
      QVERIFY2(QFile::exists(file), qPrintable(file));
    }
    QVERIFY(LoadDesignFont());
    TAddServiceF dialog;
    TControls controls(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(QFontInfo(dialog.font()).family(), QStringLiteral("Tahoma"));
    QCOMPARE(dialog.font().stretch(), int(QFont::Unstretched));  // not narrowed
    for (const QAbstractButton* control : {static_cast<QAbstractButton*>(controls.Retrieve),
                                           static_cast<QAbstractButton*>(controls.Save)}) {
      QVERIFY2(control->fontMetrics().horizontalAdvance(control->text()) + 6 <= control->width(),
               qPrintable(control->text()));
    }
    QVERIFY(controls.RemoteBox->fontMetrics().horizontalAdvance(controls.RemoteBox->text()) + 20 <=
            controls.RemoteBox->width());
  }
};

QTEST_MAIN(TAddServiceTest)
#include "AddServiceTest.moc"
