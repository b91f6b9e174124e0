// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Error reports held back until the failing event has been handled: each is posted to a window as a
// private message and shown when that message arrives, never from inside the handler that failed.

#include <windows.h>

#include <deque>
#include <string>

namespace zelkor::win32 {

class TPendingReports {
 public:
  // The private message a window passes on to ShowNext.
  static constexpr UINT Message = WM_APP + 0x40;

  void Post(HWND window, const std::string& text);
  // Shows the oldest report waiting, if any, over owner.
  void ShowNext(HWND owner);

 private:
  std::deque<std::string> FTexts;
};

// The text of an exception caught in a window procedure, as the report shows it.
std::string CaughtErrorText();

}  // namespace zelkor::win32
