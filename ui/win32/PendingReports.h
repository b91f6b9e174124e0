// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Error reports held back until the failing event has been handled: each is posted to a window as a
// private message and shown when that message arrives, never from inside the handler that failed.

#include <windows.h>

#include <string>

#include "DeferredReports.h"

namespace zelkor::win32 {

class TPendingReports {
 public:
  // The private message a window passes on to ShowNext.
  static constexpr UINT Message = WM_APP + 0x40;

  void Post(HWND window, const std::string& text);
  // Shows the oldest report waiting, if any, over owner.
  void ShowNext(HWND owner);

 private:
  TDeferredReports FTexts;
};

}  // namespace zelkor::win32
