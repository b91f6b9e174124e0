// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TrayIcon: the program's icon in the notification area, with the tooltip and the icon of the overall
// state. Mouse and keyboard events arrive at the owning window as callbackMessage (see Version4).

#include <windows.h>

#include <string>

namespace zelkor::win32 {

// The icon's data with the balloon's fields filled: the title and the text cut to their fields without
// splitting a character, the given picture as the balloon's own icon (the information symbol
// without one). Only the balloon's fields count as changed.
NOTIFYICONDATAW BalloonData(const NOTIFYICONDATAW& icon, const std::string& title, const std::string& text,
                            HICON picture);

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
  // The tooltip, cut to its field; shown by the shell at version 4 too (NIF_SHOWTIP).
  void SetTooltip(const std::string& tooltip);
  std::wstring Tooltip() const { return FData.szTip; }
  // What the icon hands the shell, for the tests.
  const NOTIFYICONDATAW& Data() const { return FData; }
  // A balloon at the icon (Windows 10 and 11 show it as a notification of the program's), whose click
  // comes back as NIN_BALLOONUSERCLICK. Gives whether the shell took it; none while the icon is out.
  bool ShowBalloon(const std::string& title, const std::string& text, HICON picture);
  // What the last balloon handed the shell, or would have handed it while the icon was out.
  const NOTIFYICONDATAW& LastBalloon() const { return FLastBalloon; }
  void Remove();
  bool Shown() const { return FShown; }
  // Whether the shell speaks notify-icon version 4 with this icon: the callback's lParam then holds the
  // event in its low word, wParam the place of the icon, and a menu is asked for by WM_CONTEXTMENU.
  bool Version4() const { return FVersion4; }
  // Hands the keyboard focus back to the notification area once a menu of the icon has closed.
  void ReturnFocus();

 private:
  NOTIFYICONDATAW FData{};
  NOTIFYICONDATAW FLastBalloon{};
  bool FShown = false;
  bool FVersion4 = false;
};

}  // namespace zelkor::win32
