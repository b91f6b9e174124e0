// SPDX-License-Identifier: GPL-3.0-or-later
#include "PendingReports.h"

#include <exception>

#include "ErrorReport.h"
#include "ErrorReportText.h"

namespace zelkor::win32 {

void TPendingReports::Post(HWND window, const std::string& text) {
  FTexts.push_back(text);
  if (!PostMessageW(window, Message, 0, 0)) {
    // No queue to wait in (the window is going): show it now rather than lose it.
    ShowNext(nullptr);
  }
}

void TPendingReports::ShowNext(HWND owner) {
  if (FTexts.empty()) return;
  const std::string text = std::move(FTexts.front());
  FTexts.pop_front();
  ShowErrorReport(owner, text);
}

std::string CaughtErrorText() {
  try {
    throw;
  } catch (const std::exception& error) {
    return ErrorReportText(error.what());
  } catch (...) {
    return ErrorReportText("Unexpected failure");
  }
}

}  // namespace zelkor::win32
