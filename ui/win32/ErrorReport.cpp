// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorReport.h"

#include "ErrorReportText.h"
#include "platform/win32/WideText.h"

namespace zelkor::win32 {

void ShowErrorReport(HWND owner, const std::string& text) {
  // A failure of a tick comes while the user works elsewhere: the report comes to the front.
  MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(ApplicationTitleText).c_str(),
              MB_ICONERROR | MB_OK | MB_SETFOREGROUND);
}

}  // namespace zelkor::win32
