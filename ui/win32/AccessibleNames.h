// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Accessible names given by Dynamic Annotation (IAccPropServices), where a control's own name says
// too little: a tray menu item is heard as "Print Spooler: stopped" while the menu shows the caption
// and its square, and a control without a label of its own gets a name.

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

struct IAccPropServices;

namespace zelkor::win32 {

class TAccessibleNames {
 public:
  // Without the annotation service (COM refused, or a system without it) the names are only kept.
  TAccessibleNames();
  // Takes back every name it gave.
  ~TAccessibleNames();
  TAccessibleNames(const TAccessibleNames&) = delete;
  TAccessibleNames& operator=(const TAccessibleNames&) = delete;

  // The name of a popup menu's item at that position (from 0), in place of its caption.
  void SetMenuItemName(HMENU menu, int position, const std::wstring& name);
  // The item has gone: its position is no longer named.
  void ClearMenuItemName(HMENU menu, int position);
  // The name a screen reader gives the control (its client area), or one of its items (counted
  // from 0, as a list view's rows).
  void SetWindowName(HWND window, const std::wstring& name);
  void SetItemName(HWND window, int item, const std::wstring& name);
  // The control's items are gone: none of them is named any more.
  void ClearItemNames(HWND window);

  // The name given, or "" (for the tests).
  std::wstring MenuItemName(HMENU menu, int position) const;
  std::wstring WindowName(HWND window) const;
  std::wstring ItemName(HWND window, int item) const;
  // Whether the annotation service took the names.
  bool Active() const { return FServices != nullptr; }

 private:
  struct TRelease {
    void operator()(IAccPropServices* services) const;
  };
  bool FComInitialized = false;
  std::unique_ptr<IAccPropServices, TRelease> FServices;
  std::map<std::pair<HMENU, int>, std::wstring> FMenuItemNames;
  std::map<HWND, std::wstring> FWindowNames;
  std::map<std::pair<HWND, int>, std::wstring> FItemNames;
};

}  // namespace zelkor::win32
