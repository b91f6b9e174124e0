// SPDX-License-Identifier: GPL-3.0-or-later
// Drag and drop in the add-services dialog with the window system's own pointer: xdotool moves the
// pointer of an X server, and the platform's real drag carries the selection across. Runs on the xcb
// platform (under Xvfb) with xdotool installed, and skips itself anywhere else unless told that it
// can run (ZSM_REAL_POINTER).

#include <QGuiApplication>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include "AddService.h"
#include "FakeServiceManager.h"

using namespace zelkor;
using zelkor::testing::TFakeServiceManager;

namespace {

QStringList Texts(const QListWidget& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
  return texts;
}

QList<int> SelectedRows(const QListWidget& list) {
  QList<int> rows;
  for (int row = 0; row < list.count(); ++row) {
    if (list.item(row)->isSelected()) rows << row;
  }
  return rows;
}

QStringList Point(QPoint point) { return {QString::number(point.x()), QString::number(point.y())}; }

}  // namespace

class TAddServiceRealDragTest : public QObject {
  Q_OBJECT

 private:
  QString FXdotool;

 private slots:
  // Where the build has found an X server and xdotool (ZSM_REAL_POINTER set), a missing one fails:
  // a skip there would count as a pass of a test that never ran.
  void initTestCase() {
    const bool required = qEnvironmentVariableIsSet("ZSM_REAL_POINTER");
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      if (required) QFAIL("ZSM_REAL_POINTER is set but the platform is not xcb");
      QSKIP("needs an X server (xcb platform)");
    }
    FXdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (FXdotool.isEmpty()) {
      if (required) QFAIL("ZSM_REAL_POINTER is set but xdotool is missing");
      QSKIP("needs xdotool");
    }
  }

  void dragCopiesTheWholeSelectionOnlyOntoTheRightList_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("copied");
    QTest::newRow("onto the right list") << "right" << QStringList{"Beta Service", "Delta Service"};
    QTest::newRow("onto the left list") << "left" << QStringList{};
    QTest::newRow("onto the hint text") << "hint" << QStringList{};
  }

  void dragCopiesTheWholeSelectionOnlyOntoTheRightList() {
    QFETCH(QString, target);
    QFETCH(QStringList, copied);
    TFakeServiceManager manager;
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"}) {
      manager.AddService("", name, sc::StateRunning, std::string(name) + " Service");
    }
    const TScopedServiceManager managerInPlace(manager);

    TAddServiceF dialog;
    dialog.move(0, 0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* available = dialog.findChild<QListWidget*>(QStringLiteral("lbServices"));
    auto* selected = dialog.findChild<QListWidget*>(QStringLiteral("lbServicesSelected"));
    auto* hint = dialog.findChild<QWidget*>(QStringLiteral("Label3"));
    QVERIFY(available && selected && hint);
    dialog.findChild<QPushButton*>(QStringLiteral("btRetrieve"))->click();
    QCOMPARE(available->count(), 4);
    available->item(1)->setSelected(true);
    available->item(3)->setSelected(true);

    // Pick the selection up by its last entry and carry it over in small steps.
    const QPoint from = available->viewport()->mapToGlobal(available->visualItemRect(available->item(3)).center());
    QPoint to = selected->viewport()->mapToGlobal(selected->viewport()->rect().center());
    if (target == "left") to = available->viewport()->mapToGlobal(QPoint(40, available->viewport()->height() - 20));
    if (target == "hint") to = hint->mapToGlobal(hint->rect().center());
    QStringList steps = QStringList{"mousemove"} + Point(from) + QStringList{"mousedown", "1", "sleep", "0.2"};
    for (int step = 1; step <= 10; ++step) {
      steps << QStringLiteral("mousemove") << Point(from + (to - from) * step / 10) << QStringLiteral("sleep")
            << QStringLiteral("0.1");
    }
    steps << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess pointer;
    pointer.start(FXdotool, steps);
    QVERIFY(pointer.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(pointer.state() == QProcess::NotRunning, 15000);
    QCOMPARE(pointer.exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(Texts(*selected), copied, 2000);
    QTest::qWait(200);  // nothing more arrives late
    QCOMPARE(Texts(*selected), copied);
    QCOMPARE(SelectedRows(*available), (QList<int>{1, 3}));
  }
};

QTEST_MAIN(TAddServiceRealDragTest)
#include "AddServiceRealDragTest.moc"
