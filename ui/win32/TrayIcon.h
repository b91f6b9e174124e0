// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TrayIcon: the program's icon in the notification area, with the tooltip and the icon of the overall
// state. Mouse events arrive at the owning window as callbackMessage (lParam: the mouse message).

#include <windows.h>

#include <string>

namespace zelkor::win32 {

class TTrayIcon {
 public:
  TTrayIcon(HWND window, UINT callbackMessage, const std::string& tooltip);
  // Leaves the notification area.
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // Puts the icon into the notification area unless it is there; gives whether it is.
  bool Show();
  // The taskbar was created anew (the shell restarted): the icon has to be put there again.
  bool ShowAgain();
  void SetIcon(HICON icon);
  void Remove();
  bool Shown() const { return FShown; }

 private:
  NOTIFYICONDATAW FData{};
  bool FShown = false;
};

}  // namespace zelkor::win32
