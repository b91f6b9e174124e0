// The built-in style and its failure dialog, the standard error report and the program's icon.

#include <QAbstractButton>
#include <QMessageBox>
#include <QStyle>
#include <QtTest>
#include <stdexcept>

#include "ConfigTestSupport.h"
#include "ErrorReport.h"
#include "ProgramIcon.h"
#include "Styles.h"
#include "ZelkorError.h"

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

  void theReportAddsAFullStopOnlyAfterCharactersThatSortAfterIt_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Disk full" << "Disk full.";
    QTest::newRow("full stop") << "Mismatch in datapacket." << "Mismatch in datapacket.";
    QTest::newRow("exclamation, before '.'") << "Failed!" << "Failed!";
    QTest::newRow("closing parenthesis, before '.'") << "Cannot open (x)" << "Cannot open (x)";
    QTest::newRow("hyphen, just before '.'") << "x-" << "x-";
    QTest::newRow("slash, just after '.'") << "x/" << "x/.";
    QTest::newRow("digit") << "Error 5" << "Error 5.";
    QTest::newRow("quote") << "Cannot create file \"a\"" << "Cannot create file \"a\"";
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("Fehler: ü") << QString::fromUtf8("Fehler: ü.");
    QTest::newRow("empty") << "" << "";
  }
  void theReportAddsAFullStopOnlyAfterCharactersThatSortAfterIt() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorReportText(message), shown);
  }

  void aHandlerThatRaisesIsStoppedAndReportedWithTheTitle_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program error") << 0 << "Zelkor Service Monitor: Mismatch in datapacket.";
    QTest::newRow("other exception") << 1 << "Zelkor Service Monitor: bad thing.";
    QTest::newRow("not an exception") << 2 << "Zelkor Service Monitor: Unexpected failure.";
  }
  void aHandlerThatRaisesIsStoppedAndReportedWithTheTitle() {
    QFETCH(int, kind);
    QFETCH(QString, expected);
    QStringList reports;
    TScopedErrorReportSink sink([&reports](const QString& caption, const QString& text) { reports << caption + ": " + text; });
    bool stepAfterFailureRan = false;
    const auto failingStep = [kind] {
      if (kind == 0) throw TZelkorError("Mismatch in datapacket.");
      if (kind == 1) throw std::runtime_error("bad thing");
      throw 42;
    };
    RunHandler([&] {
      failingStep();
      stepAfterFailureRan = true;
    });
    QVERIFY(!stepAfterFailureRan);
    QVERIFY(reports.isEmpty());  // put up once the handler's event is over
    QApplication::processEvents();
    QCOMPARE(reports, QStringList{expected});
  }

  void theStandardReportIsAnErrorBoxWithOk() {
    TBoxSeen seen;
    AnswerMessageBox("ErrorReport", seen);
    RunHandler([] { throw TZelkorError("Cannot create file \"services.xml\". Is a directory"); });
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
