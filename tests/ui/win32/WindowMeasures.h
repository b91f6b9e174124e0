// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window tests measure of real windows: where a control stands in its window's client area,
// a client area's size, and how wide a control's own font draws its caption.

#include <windows.h>

#include <cstddef>
#include <string>

#include "Anchors.h"

namespace zelkor::testing {

inline TPixelRect ClientGeometry(HWND window, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

inline TPixelSize ClientSize(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return {rect.right, rect.bottom};
}

inline int CaptionWidth(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  HDC context = GetDC(control);
  const HGDIOBJ previous = SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(context, previous);
  ReleaseDC(control, context);
  return extent.cx;
}

}  // namespace zelkor::testing
