// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The standard error report of the Windows build: a message box captioned with the application title.

#include <windows.h>

#include <string>

namespace zelkor::win32 {

// Shows the report text (already in its report form) with an error symbol and OK, over owner.
void ShowErrorReport(HWND owner, const std::string& text);

}  // namespace zelkor::win32
