// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in style and its failure dialog, the standard error report and the program's icon.

#include <QAbstractButton>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>
#include <cstdint>
#include <utility>
#include <QtTest>

#include "ConfigTestSupport.h"
#include "ErrorReport.h"
#include "ProgramIcon.h"
#include "ReadableColours.h"
#include "Styles.h"

using namespace zelkor;
using namespace zelkor::testing;

namespace {

// What a message box showed (caption, text, icon and the labels of its buttons), filled in by
// AnswerMessageBox's handler just before it closes the box.
struct TBoxSeen {
  QString Caption, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QStringList Buttons;
};

// Records the message box of that object name when it comes up, then presses its only button.
void AnswerMessageBox(const QString& objectName, TBoxSeen& seen) {
  // The handler is registered before the call that shows the box. It captures seen by reference,
  // so the TBoxSeen must still exist when the box comes up.
  WhenModalOpens(objectName, [&seen](QWidget& modal) {
    auto& box = static_cast<QMessageBox&>(modal);
    // Buttons starts empty and is filled in the order box.buttons() lists them; clicking the first
    // one then closes the modal so the caller's blocking call returns.
    seen = {box.windowTitle(), box.text(), box.icon(), {}};
    for (QAbstractButton* button : box.buttons()) seen.Buttons << button->text();
    box.buttons().first()->click();
  });
}

}  // namespace

class TStylesAndErrorReportTest : public QObject {
  Q_OBJECT

 private slots:
  // Set once for the whole run because the error report uses the application name as its caption,
  // as both report tests compare.
  void initTestCase() { QApplication::setApplicationName("Zelkor Service Monitor"); }

  // ReportError does not deliver at once. The sink sees nothing until processEvents runs the
  // queued report, which then arrives as caption and text joined here by ": ".
  void theReportIsPutUpOnceTheFailingEventIsOver() {
    QStringList reports;
    // While the sink is in scope, each report reaches this lambda as a caption and a text.
    TScopedErrorReportSink sink([&reports](const QString& caption, const QString& text) { reports << caption + ": " + text; });
    ReportError("Mismatch in datapacket.");
    QVERIFY(reports.isEmpty());
    QApplication::processEvents();
    QCOMPARE(reports, QStringList{"Zelkor Service Monitor: Mismatch in datapacket."});
  }

  void theStandardReportIsAnErrorBoxWithOk() {
    TBoxSeen seen;
    AnswerMessageBox("ErrorReport", seen);
    // QTRY_COMPARE spins the event loop until the deferred report opens its box and the handler
    // has recorded the caption.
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
    // With true, the failed lookup shows the "StyleNotFound" box modally and the handler answers
    // it. Comparing the style sheet and palette with the saved ones then shows a failed lookup
    // changes neither.
    QVERIFY(!TrySetStyle("Carbon Night", true));
    QCOMPARE(seen.Text, QString("Style 'Carbon Night' not found"));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QCOMPARE(seen.Buttons, QStringList{"Close"});
    QCOMPARE(qApp->styleSheet(), sheetBefore);
    QCOMPARE(QApplication::palette(), paletteBefore);
    // No handler is registered for this call, so it returns only because no dialog is asked for.
    QVERIFY(!TrySetStyle("Carbon Night", false));  // no dialog asked for: none shown, nothing waits
  }

  void theBuiltInStyleIsFoundByItsExactName() {
    // The lookup is by exact case: the lowercase name gives null, while the same words capitalised
    // set the style.
    QVERIFY(FindStyle("emerald light slate") == nullptr);
    QVERIFY(TrySetStyle("Emerald Light Slate", true));
    QVERIFY(!qApp->styleSheet().isEmpty());
    // Shapes and spacing only: every colour comes from the palette.
    QVERIFY2(!qApp->styleSheet().contains('#'), qPrintable(qApp->styleSheet()));
  }

  // The style follows the desktop's palette and keeps, in the palette it puts on the application, text
  // at 4.5:1 on its background and the highlight at 3:1 from the surfaces it is drawn on.
  void theStyleFollowsTheDesktopsPaletteAtReadableContrast_data() {
    QTest::addColumn<QPalette>("desktop");
    QTest::addColumn<bool>("dark");
    // Three desktops as data rows: Fusion's standard light palette, a dark one and a high-contrast
    // one, each with whether its window should come out dark.
    QTest::newRow("default") << QStyleFactory::create("Fusion")->standardPalette() << false;
    // This constructor takes the button and window colours and derives the other roles from them;
    // the roles the test checks are then set explicitly.
    QPalette dark(QColor(0x31, 0x36, 0x3B), QColor(0x23, 0x26, 0x29));  // button, window
    dark.setColor(QPalette::Base, QColor(0x1B, 0x1E, 0x20));
    dark.setColor(QPalette::Text, QColor(0xFC, 0xFC, 0xFC));
    dark.setColor(QPalette::WindowText, QColor(0xFC, 0xFC, 0xFC));
    dark.setColor(QPalette::ButtonText, QColor(0xFC, 0xFC, 0xFC));
    dark.setColor(QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
    dark.setColor(QPalette::HighlightedText, QColor(0xFC, 0xFC, 0xFC));
    QTest::newRow("dark") << dark << true;
    QPalette contrast(Qt::white, Qt::black);
    contrast.setColor(QPalette::Base, Qt::black);
    contrast.setColor(QPalette::Text, Qt::white);
    contrast.setColor(QPalette::Highlight, QColor(0x1A, 0xEB, 0xFF));
    contrast.setColor(QPalette::HighlightedText, Qt::black);
    contrast.setColor(QPalette::ToolTipBase, Qt::black);
    contrast.setColor(QPalette::ToolTipText, Qt::yellow);
    QTest::newRow("high contrast") << contrast << true;
  }
  void theStyleFollowsTheDesktopsPaletteAtReadableContrast() {
    QFETCH(QPalette, desktop);
    QFETCH(bool, dark);
    // The desktop palette goes on the application before the style is set so the style can follow
    // it. The palette the style leaves is read, then the earlier one is restored at once so the
    // next row starts from the same state.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(desktop);
    QVERIFY(TrySetStyle(DefaultStyleName, false));
    const QPalette used = QApplication::palette();
    QApplication::setPalette(before);
    // Both colours come from the Active group and are passed to ContrastRatio as 8-bit RGB, with
    // alpha dropped.
    const auto ratio = [&used](QPalette::ColorRole first, QPalette::ColorRole second) {
      const QColor a = used.color(QPalette::Active, first);
      const QColor b = used.color(QPalette::Active, second);
      return ContrastRatio({std::uint8_t(a.red()), std::uint8_t(a.green()), std::uint8_t(a.blue())},
                           {std::uint8_t(b.red()), std::uint8_t(b.green()), std::uint8_t(b.blue())});
    };
    // The desktop's surfaces stay: a dark desktop keeps a dark window.
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
      QCOMPARE(used.color(QPalette::Active, role), desktop.color(QPalette::Active, role));
    // Lightness under 128 counts as dark. For example, the dark row's window 0x23,0x26,0x29 has
    // lightness (41+35)/2 = 38.
    QCOMPARE(used.color(QPalette::Active, QPalette::Window).lightness() < 128, dark);
    // Each text role must reach 4.5:1 against its background. A failure message gives the two role
    // numbers and the ratio found.
    for (const auto& [text, background] : {std::pair{QPalette::Text, QPalette::Base}, {QPalette::WindowText, QPalette::Window},
                                           {QPalette::ButtonText, QPalette::Button}, {QPalette::ToolTipText, QPalette::ToolTipBase},
                                           {QPalette::HighlightedText, QPalette::Highlight}})
      QVERIFY2(ratio(text, background) >= 4.5, qPrintable(QString("%1 on %2: %3").arg(text).arg(background).arg(ratio(text, background))));
    // The highlight only has to stand 3:1 apart from the base and window surfaces it is drawn on,
    // not reach text contrast.
    QVERIFY2(ratio(QPalette::Highlight, QPalette::Base) >= 3.0, qPrintable(QString::number(ratio(QPalette::Highlight, QPalette::Base))));
    QVERIFY2(ratio(QPalette::Highlight, QPalette::Window) >= 3.0, qPrintable(QString::number(ratio(QPalette::Highlight, QPalette::Window))));
  }

  void theProgramIconComesIn16And32PixelsWithAGreenBadge() {
    const QIcon icon = ProgramIcon();
    // availableSizes must list exactly these two sizes in this order.
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
    // Converted to ARGB32 so pixel() and pixelColor() read straight alpha rather than
    // premultiplied values.
    const QImage large = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(large.pixel(0, 0)), 0);  // outside the frame: transparent
    const QColor badge = large.pixelColor(23, 17);  // the badge's light ring above the gear
    QVERIFY2(badge.green() > badge.red() && badge.green() > badge.blue(), qPrintable(badge.name()));
    const QColor titleBar = large.pixelColor(10, 6);
    QVERIFY2(titleBar.lightness() < 80, qPrintable(titleBar.name()));
  }
};

// QTEST_MAIN makes the application object and runs the private slots in order, each _data slot
// feeding its test one row at a time.
QTEST_MAIN(TStylesAndErrorReportTest)
#include "StylesAndErrorReportTest.moc"
