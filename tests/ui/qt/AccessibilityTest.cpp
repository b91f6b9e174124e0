// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technology reads of the Qt windows, walked through their QAccessible trees: every
// control has a name, every row and tray menu item says its service's state, the tray icon's tooltip
// tells the counts, and the keyboard reaches the list's menu.

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

#include "AddService.h"
#include "Config.h"
#include "ConfigTestSupport.h"
#include "ServiceRow.h"
#include "SignIn.h"
#include "TrayParts.h"

using namespace zelkor;
using namespace zelkor::testing;

namespace {

// The roles a user acts on or reads from, which must each have a name.
bool NeedsAName(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ComboBox:
    case QAccessible::MenuItem:
    case QAccessible::Dialog:
    case QAccessible::Window: return true;
    default: return false;
  }
}

void Walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface&)>& visit, int depth = 0) {
  if (node == nullptr || !node->isValid() || depth > 12) return;
  visit(*node);
  for (int index = 0; index < node->childCount(); ++index) Walk(node->child(index), visit, depth + 1);
}

// Every node that needs a name and has none, as "role (object name)".
QStringList Unnamed(QObject* root) {
  QStringList unnamed;
  Walk(QAccessible::queryAccessibleInterface(root), [&unnamed](QAccessibleInterface& node) {
    if (node.role() == QAccessible::Separator) return;
    if (NeedsAName(node.role()) && node.text(QAccessible::Name).trimmed().isEmpty())
      unnamed << QString("role %1 (%2)").arg(int(node.role())).arg(node.object() ? node.object()->objectName() : "");
  });
  return unnamed;
}

// Lets the build a show queued run, as the event loop does once the window is up.
void LetTheShowBuild(TConfigF& window) { QTRY_VERIFY(!window.Logic().ShowRefreshPending()); }

QStringList Names(QObject* root) {
  QStringList names;
  Walk(QAccessible::queryAccessibleInterface(root),
       [&names](QAccessibleInterface& node) { names << node.text(QAccessible::Name); });
  return names;
}

}  // namespace

class TAccessibilityTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TConfigEnvironment> Env;
  std::unique_ptr<TConfigF> Window;

  TConfigF& ShowWindow() {
    Env->Manager.AddService("", "a.service", sc::StateRunning, "a", "/usr/bin/a");
    Env->Manager.AddService("peer", "b.service", sc::StateStopped, "b", "/usr/bin/b");
    Env->WriteWatchedList({{"", "a.service", "Alpha"}, {"peer", "b.service", "Beta & Co"}});
    Window = std::make_unique<TConfigF>();
    Window->show();
    LetTheShowBuild(*Window);
    return *Window;
  }

 private slots:
  void initTestCase() { QApplication::setApplicationName("Zelkor Service Monitor"); }
  void init() { Env = std::make_unique<TConfigEnvironment>(); }
  void cleanup() {
    Window.reset();
    Env.reset();
  }

  void theMainWindowNamesEveryControlAndSaysEachRowsState() {
    TConfigF& window = ShowWindow();
    QCOMPARE(Unnamed(&window), QStringList{});
    QCOMPARE(QAccessible::queryAccessibleInterface(window.ListView1)->text(QAccessible::Name), QString("Watched services"));
    const QStringList names = Names(window.ListView1);
    QVERIFY2(names.contains("Alpha: running"), qPrintable(names.join(" | ")));
    QVERIFY2(names.contains("Beta & Co on peer: stopped"), qPrintable(names.join(" | ")));
    // Every cell of a row shows the state in its tooltip.
    for (int column = 0; column < 3; ++column) {
      QCOMPARE(window.ListView1->topLevelItem(0)->toolTip(column), QString("Running"));
      QCOMPARE(window.ListView1->topLevelItem(1)->toolTip(column), QString("Stopped"));
    }
  }

  void aCaptionEditedInPlaceIsSaidUnderItsNewText() {
    TConfigF& window = ShowWindow();
    window.ListView1->topLevelItem(0)->setText(0, "Renamed");
    QVERIFY(Names(window.ListView1).contains("Renamed: running"));
  }

  void theTrayMenuSaysEachItemsStateAndTheIconTellsTheCounts() {
    TConfigF& window = ShowWindow();
    QCOMPARE(Unnamed(window.pmTray), QStringList{});
    const QStringList names = Names(window.pmTray);
    QVERIFY2(names.contains("Alpha: running"), qPrintable(names.join(" | ")));
    QVERIFY2(names.contains("Beta & Co: stopped"), qPrintable(names.join(" | ")));
    QVERIFY(names.contains("Configuration"));
    // The caption shown stays the service's alone.
    QCOMPARE(window.pmTray->actions().at(3)->text(), QString("Beta && Co"));
    QCOMPARE(window.TrayIcon->toolTip(), QString::fromUtf8("Zelkor Service Monitor \u2014 1 of 2 running"));

    // Both follow the next refresh.
    Env->Manager.Machines["peer"].Services["b.service"].State = sc::StateRunning;
    Env->AdvanceSeconds(30);
    window.Logic().tmVerifyTimer();
    QVERIFY(Names(window.pmTray).contains("Beta & Co: running"));
    QCOMPARE(window.TrayIcon->toolTip(), QString::fromUtf8("Zelkor Service Monitor \u2014 2 of 2 running"));
  }

  void bothDialogsNameEveryControl() {
    TAddServiceF addService;
    addService.show();
    QCOMPARE(Unnamed(&addService), QStringList{});
    auto* available = addService.findChild<QListWidget*>("lbServices");
    auto* selected = addService.findChild<QListWidget*>("lbServicesSelected");
    auto* machine = addService.findChild<QLineEdit*>("edRemoteMachine");
    QCOMPARE(QAccessible::queryAccessibleInterface(available)->text(QAccessible::Name), QString("Available Services"));
    QCOMPARE(QAccessible::queryAccessibleInterface(selected)->text(QAccessible::Name), QString("Selected Services"));
    QCOMPARE(QAccessible::queryAccessibleInterface(machine)->text(QAccessible::Name), QString("Remote Machine"));
    // Each label points at its list, as the relation a screen reader follows.
    const auto labelledBy = [&addService](const char* label) {
      QList<QObject*> labelled;
      auto* widget = addService.findChild<QWidget*>(label);
      for (const auto& [node, relation] : QAccessible::queryAccessibleInterface(widget)->relations(QAccessible::Labelled))
        labelled << node->object();
      return labelled;
    };
    QCOMPARE(labelledBy("Label1"), QList<QObject*>{available});
    QCOMPARE(labelledBy("Label2"), QList<QObject*>{selected});

    TSignInF signIn("\\\\127.0.0.1", TSignInAnswer{});
    signIn.show();
    QCOMPARE(Unnamed(&signIn), QStringList{});
  }

  // Closing the add-services dialog leaves the user on the row they were at.
  void theFocusComesBackToTheCurrentRowAfterTheDialog() {
    TConfigF& window = ShowWindow();
    window.ListView1->setFocus();
    window.ListView1->setCurrentItem(window.ListView1->topLevelItem(1));
    WhenModalOpens("AddServiceF", [](QWidget& dialog) { dialog.findChild<QPushButton*>("btSave")->click(); });
    window.mnAddService->trigger();
    QCOMPARE(window.focusWidget(), window.ListView1);
    QCOMPARE(window.ListView1->currentIndex().row(), 1);
    QCOMPARE(window.ListView1->selectedItems().size(), 1);
    QCOMPARE(window.ListView1->selectedItems().first()->text(0), QString("Beta & Co"));
  }

  // Shift+F10 and the menu key open the list's menu at the current row; pressing either on a list
  // without rows opens it at the top.
  void theKeyboardOpensTheListsMenuAtTheCurrentRow_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
  }
  void theKeyboardOpensTheListsMenuAtTheCurrentRow() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TConfigF& window = ShowWindow();
    window.ListView1->setFocus();
    window.ListView1->setCurrentItem(window.ListView1->topLevelItem(1));
    QTest::keyClick(window.ListView1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(window.pmService->isVisible());
    const QRect row = window.ListView1->visualItemRect(window.ListView1->topLevelItem(1));
    QCOMPARE(window.pmService->pos(), window.ListView1->viewport()->mapToGlobal(row.bottomLeft()));
    window.pmService->hide();
  }
};

QTEST_MAIN(TAccessibilityTest)
#include "AccessibilityTest.moc"
