// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application-level window: hidden, captioned with the application title, and the owner of the
// main window. The taskbar button of the program belongs to it, so the main window never has one, and
// hiding it (ShowWindow with SW_HIDE) leaves the program without a taskbar button.

#include <windows.h>

#include <string>

#include "Handles.h"

namespace zelkor::win32 {

class TApplicationWindow {
 public:
  explicit TApplicationWindow(const std::string& title);
  HWND Handle() const { return FWindow.Get(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  TOwnedWindow FWindow;
};

}  // namespace zelkor::win32
