// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dpi.h"

#include "platform/win32/WideText.h"

namespace zelkor::win32 {

int WindowDpi(HWND window) {
  const UINT dpi = window != nullptr ? GetDpiForWindow(window) : 0;
  return dpi != 0 ? static_cast<int>(dpi) : SystemDpi();
}

int SystemDpi() {
  const UINT dpi = GetDpiForSystem();
  return dpi != 0 ? static_cast<int>(dpi) : DesignDpi;
}

int Scaled(int designPixels, int dpi) { return MulDiv(designPixels, dpi, DesignDpi); }

TPixelRect Scaled(const TPixelRect& design, int dpi) {
  return {Scaled(design.Left, dpi), Scaled(design.Top, dpi), Scaled(design.Width, dpi), Scaled(design.Height, dpi)};
}

TPixelSize Scaled(const TPixelSize& design, int dpi) { return {Scaled(design.Width, dpi), Scaled(design.Height, dpi)}; }

TPixelSize OuterSizeForClient(TPixelSize clientSize, DWORD style, DWORD exStyle, int dpi) {
  RECT rect{0, 0, clientSize.Width, clientSize.Height};
  if (!AdjustWindowRectExForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

TOwnedFont CreateDesignFont(const char* family, int points, int dpi, int averageWidth) {
  const std::wstring face = WideFromUtf8(family);
  // A negative height asks for the character height (the em), which is what a point size means; an
  // average width of 0 keeps the face's own proportions, a smaller one narrows its glyphs.
  return TOwnedFont(CreateFontW(-MulDiv(points, dpi, 72), averageWidth, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                face.c_str()));
}

}  // namespace zelkor::win32
