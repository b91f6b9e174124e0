// SPDX-License-Identifier: GPL-3.0-or-later
#include "SignIn.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelkor {
namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The dialog opens while a handler waits on the machine, under the wait cursor: the user types
// into it with the ordinary pointer.
class TOrdinaryPointer {
 public:
  TOrdinaryPointer() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~TOrdinaryPointer() { QApplication::restoreOverrideCursor(); }
  TOrdinaryPointer(const TOrdinaryPointer&) = delete;
  TOrdinaryPointer& operator=(const TOrdinaryPointer&) = delete;
};

}  // namespace

TSignInF::TSignInF(const QString& machine, const TSignInAnswer& suggested, const QString& reason, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("SignInF"));
  setWindowTitle(QStringLiteral("Sign In"));

  Label1 = new QLabel(QStringLiteral("Sign in to %1").arg(machine), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);

  edUserName = new QLineEdit(FromUtf8(suggested.Logon.User), this);
  edUserName->setObjectName(QStringLiteral("edUserName"));
  edDomain = new QLineEdit(FromUtf8(suggested.Logon.Domain), this);
  edDomain->setObjectName(QStringLiteral("edDomain"));
  edPassword = new QLineEdit(this);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  // Why the dialog is back: the server's reason, in plain words.
  lbReason = new QLabel(reason, this);
  lbReason->setObjectName(QStringLiteral("lbReason"));
  lbReason->setTextFormat(Qt::PlainText);
  lbReason->setWordWrap(true);
  lbReason->setVisible(!reason.isEmpty());
  cbRemember = new QCheckBox(QStringLiteral("Remember"), this);
  cbRemember->setObjectName(QStringLiteral("cbRemember"));
  cbRemember->setChecked(suggested.Remember);

  auto* buttons = new QDialogButtonBox(this);
  btOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  btOK->setObjectName(QStringLiteral("btOK"));
  btCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  // Enter in any field signs in.
  btOK->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("User Name"), edUserName);
  fields->addRow(QStringLiteral("Domain"), edDomain);
  fields->addRow(QStringLiteral("Password"), edPassword);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addLayout(fields);
  layout->addWidget(lbReason);
  layout->addWidget(cbRemember);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Asked again after a refusal, the account is filled in and only the password is wanted.
  (edUserName->text().isEmpty() ? edUserName : edPassword)->setFocus();
}

TSignInAnswer TSignInF::Answer() const {
  QString user = edUserName->text().trimmed();
  QString domain = edDomain->text().trimmed();
  // "DOMAIN\user", as Windows users type it, with the domain field left empty.
  if (const qsizetype slash = user.indexOf(QLatin1Char('\\')); domain.isEmpty() && slash > 0) {
    domain = user.left(slash);
    user = user.mid(slash + 1);
  }
  return {{domain.toStdString(), user.toStdString(), edPassword->text().toStdString()}, cbRemember->isChecked()};
}

std::optional<TSignInAnswer> TSignInDialogs::AskSignIn(const std::string& machine, const TSignInAnswer& suggested,
                                                       const std::string& reason) {
  const TOrdinaryPointer pointer;
  TSignInF dialog(FromUtf8(machine), suggested, FromUtf8(reason), QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Answer();
}

}  // namespace zelkor
