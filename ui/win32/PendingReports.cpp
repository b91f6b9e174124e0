// SPDX-License-Identifier: GPL-3.0-or-later
#include "PendingReports.h"

#include <optional>

#include "ErrorReport.h"

namespace zelkor::win32 {

void TPendingReports::Post(HWND window, const std::string& text) {
  FTexts.Keep(text);
  if (!PostMessageW(window, Message, 0, 0)) {
    // No queue to wait in (the window is going): show it now rather than lose it.
    ShowNext(nullptr);
  }
}

void TPendingReports::ShowNext(HWND owner) {
  if (const std::optional<std::string> text = FTexts.TakeNext()) ShowErrorReport(owner, *text);
}

}  // namespace zelkor::win32
