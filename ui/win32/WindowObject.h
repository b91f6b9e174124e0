// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way this program's window classes reach their C++ object: the object is the creation
// parameter, kept in the window's user data from WM_NCCREATE to WM_NCDESTROY. Every message goes to
// the object's handler, and whatever the handler raises is reported through the object's pending
// reports instead of crossing into the system.

#include <windows.h>

#include <stdexcept>

#include "ErrorReportText.h"
#include "PendingReports.h"

namespace zelkor::win32 {

// Registers a window class of this program once per process: its procedure, the arrow pointer and a
// system colour (COLOR_*) as background.
inline void RegisterWindowClass(const wchar_t* className, WNDPROC procedure, int backgroundColour) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (GetClassInfoExW(instance, className, &windowClass)) return;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(backgroundColour + 1));
  windowClass.lpszClassName = className;
  if (!RegisterClassExW(&windowClass)) throw std::runtime_error("Cannot register a window class");
}

template <typename TWindow>
LRESULT DispatchToWindowObject(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               LRESULT (TWindow::*handleMessage)(HWND, UINT, WPARAM, LPARAM),
                               TPendingReports TWindow::*reports) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  try {
    return (self->*handleMessage)(window, message, wParam, lParam);
  } catch (...) {
    try {
      (self->*reports).Post(window, CaughtErrorReportText());
    } catch (...) {
      // Not even the report could be kept (no memory): the message is dropped, the program goes on.
    }
    return 0;
  }
}

}  // namespace zelkor::win32
