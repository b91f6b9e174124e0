// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplicationWindow.h"

#include <stdexcept>

#include "platform/win32/WideText.h"

namespace zelkor::win32 {
namespace {

constexpr wchar_t ClassName[] = L"ZelkorServiceMonitor.Application";

}  // namespace

TApplicationWindow::TApplicationWindow(const std::string& title) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  if (!GetClassInfoExW(instance, ClassName, &windowClass)) {
    windowClass.lpfnWndProc = &TApplicationWindow::WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = ClassName;
    if (!RegisterClassExW(&windowClass)) throw std::runtime_error("Cannot register the application window's class");
  }
  const std::wstring caption = WideFromUtf8(title);
  // Never shown: a popup of no size, off every screen.
  FWindow.Reset(CreateWindowExW(0, ClassName, caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                0, 0, 0, 0, nullptr, nullptr, instance, nullptr));
  if (!FWindow) throw std::runtime_error("Cannot create the application window");
}

LRESULT CALLBACK TApplicationWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the main window ends the program; a close request that reaches this hidden window is ignored.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace zelkor::win32
