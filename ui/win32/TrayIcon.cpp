// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayIcon.h"

#include <shellapi.h>

#include <algorithm>

#include "platform/win32/WideText.h"

namespace zelkor::win32 {

TTrayIcon::TTrayIcon(HWND window, UINT callbackMessage, const std::string& tooltip) {
  FData.cbSize = sizeof(FData);
  FData.hWnd = window;
  FData.uID = 1;
  FData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  FData.uCallbackMessage = callbackMessage;
  const std::wstring tip = WideFromUtf8(tooltip);
  const std::size_t length = std::min(tip.size(), std::size(FData.szTip) - 1);
  std::copy_n(tip.begin(), length, FData.szTip);
  FData.szTip[length] = L'\0';
}

TTrayIcon::~TTrayIcon() { Remove(); }

bool TTrayIcon::Show() {
  if (!FShown) {
    FShown = Shell_NotifyIconW(NIM_ADD, &FData) != FALSE;
    // Version 4 (asked again after every add, as the shell forgets it): the shell then reports a menu
    // request from the keyboard as well as from the mouse, with the icon's own place to open it at.
    FData.uVersion = NOTIFYICON_VERSION_4;
    FVersion4 = FShown && Shell_NotifyIconW(NIM_SETVERSION, &FData) != FALSE;
  }
  return FShown;
}

void TTrayIcon::ReturnFocus() {
  if (FShown && FVersion4) Shell_NotifyIconW(NIM_SETFOCUS, &FData);
}

bool TTrayIcon::ShowAgain() {
  // The message is a broadcast anyone may send, and may come while the shell still holds the icon:
  // an add would then fail as a duplicate and the icon would count as gone. Taking it out first
  // makes the add succeed either way.
  Shell_NotifyIconW(NIM_DELETE, &FData);
  FShown = false;
  return Show();
}

void TTrayIcon::SetIcon(HICON icon) {
  FData.hIcon = icon;
  if (FShown) Shell_NotifyIconW(NIM_MODIFY, &FData);
}

void TTrayIcon::Remove() {
  if (FShown) Shell_NotifyIconW(NIM_DELETE, &FData);
  FShown = false;
}

}  // namespace zelkor::win32
