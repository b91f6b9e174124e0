// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owning wrappers for the user-interface handles of the Windows build: each closes its handle with the
// one call that matches it, on every path, and can be moved but not copied.

#include <windows.h>
#include <commctrl.h>

#include <utility>

namespace zelkor::win32 {

template <typename THandle, typename TRelease>
class TOwnedHandle {
 public:
  TOwnedHandle() = default;
  explicit TOwnedHandle(THandle handle) : FHandle(handle) {}
  ~TOwnedHandle() { Reset(); }
  TOwnedHandle(const TOwnedHandle&) = delete;
  TOwnedHandle& operator=(const TOwnedHandle&) = delete;
  TOwnedHandle(TOwnedHandle&& other) noexcept : FHandle(std::exchange(other.FHandle, nullptr)) {}
  TOwnedHandle& operator=(TOwnedHandle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.FHandle, nullptr));
    return *this;
  }

  THandle Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }
  void Reset(THandle handle = nullptr) {
    if (FHandle != nullptr) TRelease{}(FHandle);
    FHandle = handle;
  }
  // Gives the handle up to an owner that closes it itself.
  THandle Release() { return std::exchange(FHandle, nullptr); }

 private:
  THandle FHandle = nullptr;
};

struct TDestroyIcon {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct TDeleteGdiObject {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct TDestroyMenu {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};
struct TDestroyImageList {
  void operator()(HIMAGELIST list) const { ImageList_Destroy(list); }
};
struct TDestroyWindow {
  void operator()(HWND window) const { DestroyWindow(window); }
};

using TOwnedIcon = TOwnedHandle<HICON, TDestroyIcon>;
using TOwnedBitmap = TOwnedHandle<HBITMAP, TDeleteGdiObject>;
using TOwnedFont = TOwnedHandle<HFONT, TDeleteGdiObject>;
using TOwnedMenu = TOwnedHandle<HMENU, TDestroyMenu>;
using TOwnedImageList = TOwnedHandle<HIMAGELIST, TDestroyImageList>;
// A window this program created and destroys itself (child controls go with their parent).
using TOwnedWindow = TOwnedHandle<HWND, TDestroyWindow>;

// A device context got with GetDC, given back with ReleaseDC.
class TScreenDc {
 public:
  TScreenDc() : FDc(GetDC(nullptr)) {}
  ~TScreenDc() {
    if (FDc != nullptr) ReleaseDC(nullptr, FDc);
  }
  TScreenDc(const TScreenDc&) = delete;
  TScreenDc& operator=(const TScreenDc&) = delete;
  HDC Get() const { return FDc; }

 private:
  HDC FDc;
};

}  // namespace zelkor::win32
