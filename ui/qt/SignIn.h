// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sign-in dialog: the logon of one Windows machine, asked for by the sign-in rules
// (TSignInKeeper) when the machine refused the user's own action.

#include <QDialog>
#include <optional>
#include <string>

#include "SignInView.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelkor {

class TSignInF : public QDialog {
  Q_OBJECT

 public:
  // The machine as the user typed it ("\\server"); the suggestion's password is never shown.
  // The reason shows under the fields ("" for none).
  TSignInF(const QString& machine, const TSignInAnswer& suggested, const QString& reason = {},
           QWidget* parent = nullptr);
  // What the fields hold now.
  TSignInAnswer Answer() const;

  QLabel* Label1;
  QLineEdit* edUserName;
  QLineEdit* edDomain;
  QLineEdit* edPassword;
  QLabel* lbReason;
  QCheckBox* cbRemember;
  QPushButton* btOK;
  QPushButton* btCancel;
};

// Asks through a modal TSignInF over the window that is active.
class TSignInDialogs : public TSignInView {
 public:
  std::optional<TSignInAnswer> AskSignIn(const std::string& machine, const TSignInAnswer& suggested,
                                         const std::string& reason) override;
};

}  // namespace zelkor
