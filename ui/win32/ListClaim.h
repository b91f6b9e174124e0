// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running copy per list on Windows: the first copy started in a directory owns a named mutex of
// the session made from the directory's key, and marks its main window with a property of the same
// key; a later copy finds the mutex taken, finds the marked window, asks it to come forward (the
// registered message below) and ends. The mutex goes with its last handle, however the copy ends.

#include <windows.h>

#include <string>

#include "SingleCopy.h"

namespace zelkor::win32 {

// Asks a main window to come forward as "Configuration" brings it.
UINT ShowMainWindowMessage();

class TListClaim {
 public:
  // The list of the current directory.
  TListClaim();
  ~TListClaim();
  TListClaim(const TListClaim&) = delete;
  TListClaim& operator=(const TListClaim&) = delete;

  TCopyClaim Claim();
  // Looks for the first copy's main window for a while (it may still be coming up) and asks it to come
  // forward; false when none was found (the mutex is held by something else) or it did not answer in
  // time (the copy is hung or stopped).
  bool AskFirstCopyToShow() const;
  // Marks the main window as the one later copies of this list ask.
  void AnswerLaterCopies(HWND mainWindow);

 private:
  std::wstring FMutexName;
  std::wstring FPropertyName;
  HANDLE FMutex = nullptr;
  HWND FMarkedWindow = nullptr;
  ATOM FPropertyAtom = 0;
};

}  // namespace zelkor::win32
