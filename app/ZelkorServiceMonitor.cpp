// Start-up of Zelkor Service Monitor: title, style, the main window with its tray icon, the event loop.

#include <QApplication>

#include "Config.h"
#include "ErrorReportText.h"
#include "ProgramIcon.h"
#include "Styles.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The title is the application's name: error reports are captioned with it and the tray icon shows
  // it as its tooltip.
  QApplication::setApplicationName(QString::fromUtf8(zelkor::ApplicationTitleText));
  QApplication::setWindowIcon(zelkor::ProgramIcon());
  zelkor::TrySetStyle(zelkor::DefaultStyleName, true);

  // Hiding the window to the tray or closing an error report must not end the program: only closing
  // the main window does.
  QApplication::setQuitOnLastWindowClosed(false);
  zelkor::TConfigF ConfigF;
  QObject::connect(&ConfigF, &zelkor::TConfigF::Closed, &application, &QApplication::quit, Qt::QueuedConnection);
  ConfigF.show();
  return QApplication::exec();
}
