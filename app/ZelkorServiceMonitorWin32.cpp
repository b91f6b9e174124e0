// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of Zelkor Service Monitor on Windows: the application-level window, the title, the style,
// the main window with its tray icon, the message loop.

#include <windows.h>

#include "ApplicationWindow.h"
#include "Config.h"
#include "ConfigDesign.h"
#include "ErrorReport.h"
#include "ErrorReportText.h"
#include "ListClaim.h"
#include "PendingReports.h"
#include "Styles.h"
#include "platform/win32/WideText.h"

#ifdef ZSM_TEST_REFUSED_RIGHTS
#include "RefusingServiceManager.h"
#endif

namespace {

// Waits alertably, so that the service manager's notifications of the watched services' changes
// (asynchronous procedure calls of this thread) run here, and the window takes them in right after.
// Never a busy wait: the thread sleeps until a message or a callback comes.
int RunMessageLoop(zelkor::TConfigF& config) {
  MSG message{};
  for (;;) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const DWORD woke = MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
    if (woke == WAIT_IO_COMPLETION) config.Logic().ManagerPushed();
    if (woke == WAIT_FAILED) return 1;
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The program may be started from a folder that anyone can write (a download folder, the folder of
  // the list): a library loaded later by name must come from the system folder, never from there.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  try {
    // A second copy of the list of this directory would undo the first one's changes when it saves: it
    // brings the first copy's window forward instead and ends before it reads the file or shows an icon.
    zelkor::win32::TListClaim listClaim;
    const zelkor::TStartRoute route = zelkor::ChooseStartRoute(listClaim.Claim());
    if (route == zelkor::TStartRoute::HandOverAndEnd) {
      if (listClaim.AskFirstCopyToShow()) return 0;
      // Ending without a word would leave the user waiting for a window that never comes.
      MessageBoxW(nullptr, zelkor::win32::WideFromUtf8(zelkor::FirstCopyDoesNotAnswerText).c_str(),
                  zelkor::win32::WideFromUtf8(zelkor::ApplicationTitleText).c_str(),
                  MB_ICONWARNING | MB_OK | MB_SETFOREGROUND);
      return 1;
    }
#ifdef ZSM_TEST_REFUSED_RIGHTS
    // The test build: every start and stop is refused for want of rights and goes elevated.
    zelkor::testing::TRefusingWin32ServiceManager refusingManager;
    const zelkor::TScopedServiceManager refusedRights(refusingManager);
#endif
    // The hidden application-level window carries the title and owns the main window, so the taskbar
    // button is its own and never the main window's.
    const zelkor::win32::TApplicationWindow application(zelkor::ApplicationTitleText);
    zelkor::win32::TrySetStyle(zelkor::config_design::StyleName, true);
    zelkor::TConfigF ConfigF(application.Handle());
    // The loop's first act: the main window shows, and its show event builds the watched list.
    if (route == zelkor::TStartRoute::RunAndAnswerLaterCopies) listClaim.AnswerLaterCopies(ConfigF.Window());
    ConfigF.Show();
    return RunMessageLoop(ConfigF);
  } catch (...) {
    // Only start-up itself can get here (every window procedure catches what its handlers raise).
    zelkor::win32::ShowErrorReport(nullptr, zelkor::CaughtErrorReportText());
    return 1;
  }
}
