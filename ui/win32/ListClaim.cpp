// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListClaim.h"

#include <vector>

#include "platform/win32/WideText.h"

namespace zelkor::win32 {
namespace {

std::wstring CurrentDirectory() {
  std::wstring directory(GetCurrentDirectoryW(0, nullptr), L'\0');
  directory.resize(GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data()));
  // One directory, one key: "C:\PROGRA~1" and "C:\Program Files" are the same list.
  if (const DWORD length = GetLongPathNameW(directory.c_str(), nullptr, 0); length > 0) {
    std::wstring longName(length, L'\0');
    longName.resize(GetLongPathNameW(directory.c_str(), longName.data(), length));
    if (!longName.empty()) directory = longName;
  }
  return directory;
}

// The file system compares names in upper case, letters beyond ASCII included.
std::wstring UpperCase(const std::wstring& text) {
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr, 0);
  if (length <= 0) return text;
  std::wstring upper(static_cast<std::size_t>(length), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()), upper.data(),
                length, nullptr, nullptr, 0);
  return upper;
}

struct TWindowSearch {
  const wchar_t* PropertyName;
  HWND Found = nullptr;
};

BOOL CALLBACK FindMarkedWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<TWindowSearch*>(parameter);
  if (GetPropW(window, search->PropertyName) == nullptr) return TRUE;
  search->Found = window;
  return FALSE;
}

}  // namespace

UINT ShowMainWindowMessage() {
  static const UINT message = RegisterWindowMessageW(L"ZelkorServiceMonitor.ShowMainWindow");
  return message;
}

TListClaim::TListClaim() {
  const std::string key = ListKey(Utf8FromWide(UpperCase(CurrentDirectory())), TPathCase::Insensitive);
  FMutexName = WideFromUtf8(LocalMutexName(key));
  FPropertyName = WideFromUtf8(MainWindowPropertyName(key));
}

TListClaim::~TListClaim() {
  if (FMarkedWindow != nullptr && IsWindow(FMarkedWindow)) RemovePropW(FMarkedWindow, MAKEINTATOM(FPropertyAtom));
  // The window may be gone with its property list; the name's atom is this object's to release.
  if (FPropertyAtom != 0) GlobalDeleteAtom(FPropertyAtom);
  if (FMutex != nullptr) CloseHandle(FMutex);
}

TCopyClaim TListClaim::Claim() {
  FMutex = CreateMutexW(nullptr, FALSE, FMutexName.c_str());
  const DWORD error = GetLastError();
  if (FMutex != nullptr) return error == ERROR_ALREADY_EXISTS ? TCopyClaim::HeldByAnother : TCopyClaim::Claimed;
  // An elevated first copy's mutex is not open to an unelevated later one: it is there all the same.
  return error == ERROR_ACCESS_DENIED ? TCopyClaim::HeldByAnother : TCopyClaim::Unavailable;
}

bool TListClaim::AskFirstCopyToShow() const {
  for (int waited = 0; waited <= FirstCopyLookupMilliseconds; waited += FirstCopyLookupStepMilliseconds) {
    TWindowSearch search{FPropertyName.c_str()};
    EnumWindows(&FindMarkedWindow, reinterpret_cast<LPARAM>(&search));
    if (search.Found != nullptr) {
      // A posted request would wait unseen in the queue of a copy that is hung or stopped: its window
      // has first to answer a message that asks nothing.
      if (SendMessageTimeoutW(search.Found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT,
                              FirstCopyAnswerMilliseconds, nullptr) == 0) {
        return false;
      }
      // This copy was just started by the user, so it may hand the foreground on to the first one.
      DWORD process = 0;
      GetWindowThreadProcessId(search.Found, &process);
      AllowSetForegroundWindow(process);
      return PostMessageW(search.Found, ShowMainWindowMessage(), 0, 0) != FALSE;
    }
    Sleep(FirstCopyLookupStepMilliseconds);
  }
  return false;
}

void TListClaim::AnswerLaterCopies(HWND mainWindow) {
  FPropertyAtom = GlobalAddAtomW(FPropertyName.c_str());
  // The value is only a mark: any non-null handle.
  if (FPropertyAtom == 0 || !SetPropW(mainWindow, MAKEINTATOM(FPropertyAtom), mainWindow)) return;
  FMarkedWindow = mainWindow;
  // A later copy started without elevation may still ask an elevated first one.
  ChangeWindowMessageFilterEx(mainWindow, ShowMainWindowMessage(), MSGFLT_ALLOW, nullptr);
}

}  // namespace zelkor::win32
