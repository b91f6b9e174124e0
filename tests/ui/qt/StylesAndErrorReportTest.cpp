// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in style and its failure dialog, the standard error report and the program's icon.

#include <QAbstractButton>
#include <QMessageBox>
#include <QStyle>
#include <QtTest>

#include "ConfigTestSupport.h"
#include "ErrorReport.h"
#include "ProgramIcon.h"
#include "Styles.h"

using namespace zelkor;
using namespace zelkor::testing;

namespace {

struct TBoxSeen {
  QString Caption, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QStringList Buttons;
};

// Records the message box of that object name when it comes up, then presses its only button.
void AnswerMessageBox(const QString& objectName, TBoxSeen& seen) {
  WhenModalOpens(objectName, [&seen](QWidget& modal) {
    auto& box = static_cast<QMessageBox&>(modal);
    seen = {box.windowTitle(), box.text(), box.icon(), {}};
    for (QAbstractButton* button : box.buttons()) seen.Buttons << button->text();
    box.buttons().first()->click();
  });
}

}  // namespace

class TStylesAndErrorReportTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setApplicationName("Zelkor Service Monitor"); }

  void theReportIsPutUpOnceTheFailingEventIsOver() {
    QStringList reports;
    TScopedErrorReportSink sink([&reports](const QString& caption, const QString& text) { reports << caption + ": " + text; });
    ReportError("Mismatch in datapacket.");
    QVERIFY(reports.isEmpty());
    QApplication::processEvents();
    QCOMPARE(reports, QStringList{"Zelkor Service Monitor: Mismatch in datapacket."});
  }

  void theStandardReportIsAnErrorBoxWithOk() {
    TBoxSeen seen;
    AnswerMessageBox("ErrorReport", seen);
    ReportError("Cannot create file \"services.xml\". Is a directory.");
    QTRY_COMPARE(seen.Caption, QString("Zelkor Service Monitor"));
    QCOMPARE(seen.Text, QString("Cannot create file \"services.xml\". Is a directory."));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QCOMPARE(seen.Buttons, QStringList{"OK"});
  }

  void anUnknownStyleShowsItsDialogAndLeavesTheLookAlone() {
    const QString sheetBefore = qApp->styleSheet();
    const QPalette paletteBefore = QApplication::palette();
    TBoxSeen seen;
    AnswerMessageBox("StyleNotFound", seen);
    QVERIFY(!TrySetStyle("Carbon Night", true));
    QCOMPARE(seen.Text, QString("Style 'Carbon Night' not found"));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QCOMPARE(seen.Buttons, QStringList{"Close"});
    QCOMPARE(qApp->styleSheet(), sheetBefore);
    QCOMPARE(QApplication::palette(), paletteBefore);
    QVERIFY(!TrySetStyle("Carbon Night", false));  // no dialog asked for: none shown, nothing waits
  }

  void theBuiltInStyleIsFoundByItsExactName() {
    QVERIFY(FindStyle("emerald light slate") == nullptr);
    QVERIFY(TrySetStyle("Emerald Light Slate", true));
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), FindStyle(DefaultStyleName)->Palette.color(QPalette::Highlight));
    QVERIFY(!qApp->styleSheet().isEmpty());
  }

  void theProgramIconComesIn16And32PixelsWithAGreenBadge() {
    const QIcon icon = ProgramIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
    const QImage large = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(large.pixel(0, 0)), 0);  // outside the frame: transparent
    const QColor badge = large.pixelColor(23, 17);  // the badge's light ring above the gear
    QVERIFY2(badge.green() > badge.red() && badge.green() > badge.blue(), qPrintable(badge.name()));
    const QColor titleBar = large.pixelColor(10, 6);
    QVERIFY2(titleBar.lightness() < 80, qPrintable(titleBar.name()));
  }
};

QTEST_MAIN(TStylesAndErrorReportTest)
#include "StylesAndErrorReportTest.moc"
