// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of Zelkor Service Monitor: title, style, the main window with its tray icon, the event loop.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScopeGuard>
#include <cstdlib>
#include <string>

#include "Config.h"
#include "DesignFont.h"
#include "DesktopNotifier.h"
#include "DesktopSession.h"
#include "ErrorReportText.h"
#include "ListClaim.h"
#include "ProgramIcon.h"
#include "SecretServiceKeyring.h"
#include "SignIn.h"
#include "SignInKeeper.h"
#include "Service.h"
#include "Styles.h"

#ifdef ZSM_TEST_HOOKS
#include <QTimer>
#endif

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char* argv[]) {
  // In a Wayland session the window goes through XWayland where there is one, so that minimizing can
  // hide it to the tray and it can stay off the taskbar; the user's own choice of platform stands.
  if (zelkor::UseXWayland({Environment("WAYLAND_DISPLAY"), Environment("DISPLAY"), Environment("QT_QPA_PLATFORM")}))
    qputenv("QT_QPA_PLATFORM", "xcb");

  QApplication application(argc, argv);
  // A second copy of the list of this directory would undo the first one's changes when it saves: it
  // shows the first copy's window instead and ends before it reads the file or shows a tray icon.
  zelkor::TListClaim listClaim(QDir::currentPath());
  const zelkor::TStartRoute route = zelkor::ChooseStartRoute(listClaim.Claim());
  if (route == zelkor::TStartRoute::HandOverAndEnd) {
    if (listClaim.AskFirstCopyToShow()) return 0;
    // Ending without a word would leave the user waiting for a window that never comes.
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(zelkor::ApplicationTitleText),
                    QString::fromUtf8(zelkor::FirstCopyDoesNotAnswerText), QMessageBox::Ok);
    box.setObjectName("FirstCopyDoesNotAnswer");
    box.exec();
    return 1;
  }
  // The title is the application's name: error reports are captioned with it and the tray icon shows
  // it as its tooltip.
  QApplication::setApplicationName(QString::fromUtf8(zelkor::ApplicationTitleText));
  QApplication::setWindowIcon(zelkor::ProgramIcon());
  zelkor::LoadDesignFont();
  zelkor::TrySetStyle(zelkor::DefaultStyleName, true);

  // Hiding the window to the tray or closing an error report must not end the program: only closing
  // the main window does.
  QApplication::setQuitOnLastWindowClosed(false);
  // Windows machines of the list sign in with a Kerberos ticket, or with a logon the user gives in the
  // sign-in dialog and may keep in the desktop's keyring. In place before the first show reads the
  // list, taken away after the main window has gone.
  zelkor::TSecretServiceKeyring keyring;
  zelkor::TSignInDialogs signInDialogs;
  zelkor::TSignInKeeper signInKeeper(signInDialogs, keyring);
  const zelkor::TScopedSignInKeeper signInKeeperInPlace(signInKeeper);
  zelkor::TConfigF ConfigF;
#ifdef ZSM_TEST_HOOKS
  // Only the end-to-end tests' build: a shorter periodic check, so that a tick falls due while they
  // hold the tray menu open.
  if (const int interval = qEnvironmentVariableIntValue("ZSM_TEST_CHECK_INTERVAL_MS"); interval > 0)
    ConfigF.tmVerify->setInterval(interval);
  // And a shorter state cache, so that a change made behind the program's back shows at such a tick.
  if (const int seconds = qEnvironmentVariableIntValue("ZSM_TEST_STATE_CACHE_SECONDS"); seconds > 0)
    zelkor::SetStateCacheSeconds(seconds);
#endif
  // A logon to remember that the keyring could not keep is told once, as a desktop notification.
  keyring.SetNotKept([&ConfigF] {
    ConfigF.Notifier->Show(QString::fromUtf8(zelkor::ApplicationTitleText),
                           QString::fromUtf8(zelkor::TSecretServiceKeyring::NotKeptText),
                           zelkor::ProgramIcon().pixmap(zelkor::TDesktopNotifier::ImageSize).toImage());
  });
  const auto notKeptGone = qScopeGuard([&keyring] { keyring.SetNotKept({}); });
  // Brought forward as "Configuration" brings it.
  // Queued: the later copy has its answer at once, however long the window takes to come up.
  QObject::connect(&listClaim, &zelkor::TListClaim::ShowMainWindowRequested, ConfigF.N1, &QAction::trigger,
                   Qt::QueuedConnection);
  QObject::connect(&ConfigF, &zelkor::TConfigF::Closed, &application, &QApplication::quit, Qt::QueuedConnection);
  ConfigF.show();
  return QApplication::exec();
}
