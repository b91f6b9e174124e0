// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in dialog: what it shows, what Enter and "Cancel" give back, and the pointer over it.

#include "SignIn.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <optional>

#include "ConfigTestSupport.h"

using namespace zelkor;
using namespace zelkor::testing;

class TSignInTest : public QObject {
  Q_OBJECT

 private slots:
  void asksForTheNamedMachineWithMaskedPasswordAndRememberTicked() {
    const TSignInF dialog("\\\\127.0.0.1", TSignInAnswer{});
    QCOMPARE(dialog.Label1->text(), QString("Sign in to \\\\127.0.0.1"));
    QCOMPARE(dialog.edPassword->echoMode(), QLineEdit::Password);
    QVERIFY(dialog.edUserName->text().isEmpty());
    QVERIFY(dialog.cbRemember->isChecked());
    QCOMPARE(dialog.btOK->text(), QString("OK"));
    QCOMPARE(dialog.btCancel->text(), QString("Cancel"));
    QCOMPARE(dialog.cbRemember->text(), QString("Remember"));
  }

  void enterInThePasswordSignsInWithWhatWasTyped() {
    std::optional<QString> pointer;
    WhenModalOpens("SignInF", [&pointer](QWidget& modal) {
      auto& dialog = static_cast<TSignInF&>(modal);
      pointer = QApplication::overrideCursor() != nullptr
                    ? QString::number(QApplication::overrideCursor()->shape())
                    : QString("none");
      QTest::keyClicks(dialog.edUserName, "zsm");
      QTest::keyClicks(dialog.edDomain, "WORKGROUP");
      QTest::keyClicks(dialog.edPassword, "p\\ss w0rd");
      dialog.cbRemember->setChecked(false);
      QTest::keyClick(dialog.edPassword, Qt::Key_Return);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);  // the handler that asks waits on the machine
    TSignInDialogs dialogs;
    const std::optional<TSignInAnswer> answer = dialogs.AskSignIn("\\\\SRV", TSignInAnswer{}, "");
    QVERIFY(answer.has_value());
    QCOMPARE(answer->Logon, (TWindowsLogon{"WORKGROUP", "zsm", "p\\ss w0rd"}));
    QVERIFY(!answer->Remember);
    QCOMPARE(pointer, QString::number(Qt::ArrowCursor));
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);  // the wait goes on after it
    QApplication::restoreOverrideCursor();
  }

  void cancelGivesNothing() {
    WhenModalOpens("SignInF", [](QWidget& modal) {
      auto& dialog = static_cast<TSignInF&>(modal);
      QTest::keyClicks(dialog.edUserName, "zsm");
      dialog.btCancel->click();
    });
    TSignInDialogs dialogs;
    QVERIFY(!dialogs.AskSignIn("\\\\SRV", TSignInAnswer{}, "").has_value());
  }

  // Asked again after a refusal, the account stands and the password is typed straight away.
  void aSuggestedAccountIsFilledInAndThePasswordHasTheFocus() {
    WhenModalOpens("SignInF", [](QWidget& modal) {
      auto& dialog = static_cast<TSignInF&>(modal);
      QCOMPARE(dialog.edUserName->text(), QString("admin"));
      QCOMPARE(dialog.edDomain->text(), QString("CORP"));
      QVERIFY(dialog.edPassword->text().isEmpty());
      // The dialog's own focus child: the application's may still be none while a loaded machine's
      // window manager has not activated the dialog yet.
      QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.edPassword));
      QTest::keyClicks(dialog.edPassword, "again");
      QTest::keyClick(dialog.edPassword, Qt::Key_Enter);
    });
    TSignInDialogs dialogs;
    const std::optional<TSignInAnswer> answer =
        dialogs.AskSignIn("\\\\SRV", TSignInAnswer{{"CORP", "admin", "never shown"}, true}, "");
    QVERIFY(answer.has_value());
    QCOMPARE(answer->Logon, (TWindowsLogon{"CORP", "admin", "again"}));
    QVERIFY(answer->Remember);
  }

  // Back after a refusal, it says why on a line of its own under the fields; asked first, it has none.
  void theReasonShowsUnderTheFieldsOnlyWhenThereIsOne() {
    TSignInF first("\\\\SRV", TSignInAnswer{});
    first.show();
    QVERIFY(!first.lbReason->isVisible());
    TSignInF again("\\\\SRV", TSignInAnswer{{"CORP", "admin", ""}, true}, "The account is locked.");
    again.show();
    QVERIFY(again.lbReason->isVisible());
    QCOMPARE(again.lbReason->text(), QString("The account is locked."));
    QCOMPARE(again.lbReason->textFormat(), Qt::PlainText);
    QVERIFY(again.lbReason->geometry().top() > again.edPassword->geometry().bottom());
    QVERIFY(again.lbReason->geometry().bottom() < again.cbRemember->geometry().top());
    QVERIFY(again.height() > first.height());
  }

  void aDomainTypedBeforeTheUserNameIsTakenAsTheDomain() {
    const struct {
      const char* User;
      const char* Domain;
      TWindowsLogon Taken;
    } cases[] = {{"CORP\\admin", "", {"CORP", "admin", ""}},
                 {"CORP\\admin", "OTHER", {"OTHER", "CORP\\admin", ""}},
                 {"\\admin", "", {"", "\\admin", ""}},
                 {" admin ", " CORP ", {"CORP", "admin", ""}}};
    for (const auto& c : cases) {
      TSignInF dialog("\\\\SRV", TSignInAnswer{});
      dialog.edUserName->setText(c.User);
      dialog.edDomain->setText(c.Domain);
      QCOMPARE(dialog.Answer().Logon, c.Taken);
    }
  }
};

QTEST_MAIN(TSignInTest)
#include "SignInTest.moc"
