// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayIcon.h"

#include <shellapi.h>

#include <algorithm>

#include "platform/win32/WideText.h"

namespace zelkor::win32 {
namespace {

template <std::size_t Size>
void CopyToField(const std::wstring& text, wchar_t (&field)[Size]) {
  const std::wstring_view kept = WideStart(text, Size - 1);
  std::copy(kept.begin(), kept.end(), field);
  field[kept.size()] = L'\0';
}

}  // namespace

NOTIFYICONDATAW BalloonData(const NOTIFYICONDATAW& icon, const std::string& title, const std::string& text,
                            HICON picture) {
  NOTIFYICONDATAW data = icon;
  data.uFlags = NIF_INFO;
  CopyToField(WideFromUtf8(title), data.szInfoTitle);
  CopyToField(WideFromUtf8(text), data.szInfo);
  data.dwInfoFlags = picture != nullptr ? NIIF_USER : NIIF_INFO;
  data.hBalloonIcon = picture;
  return data;
}

TTrayIcon::TTrayIcon(HWND window, UINT callbackMessage, const std::string& tooltip) {
  FData.cbSize = sizeof(FData);
  FData.hWnd = window;
  FData.uID = 1;
  // At notify-icon version 4 the shell shows the standard tooltip only when asked to (NIF_SHOWTIP).
  FData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  FData.uCallbackMessage = callbackMessage;
  CopyToField(WideFromUtf8(tooltip), FData.szTip);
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

void TTrayIcon::SetTooltip(const std::string& tooltip) {
  CopyToField(WideFromUtf8(tooltip), FData.szTip);
  if (FShown) Shell_NotifyIconW(NIM_MODIFY, &FData);
}

bool TTrayIcon::ShowBalloon(const std::string& title, const std::string& text, HICON picture) {
  FLastBalloon = BalloonData(FData, title, text, picture);
  if (!FShown) return false;
  return Shell_NotifyIconW(NIM_MODIFY, &FLastBalloon) != FALSE;
}

void TTrayIcon::Remove() {
  if (FShown) Shell_NotifyIconW(NIM_DELETE, &FData);
  FShown = false;
}

}  // namespace zelkor::win32
