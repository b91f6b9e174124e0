// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramIcon.h"

#include "resources/ProgramResources.h"

namespace zelkor::win32 {

TOwnedIcon LoadProgramIcon(int size) {
  TOwnedIcon icon(static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ZSM_IDI_PROGRAM), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
  // The system's icon is shared; a copy of it can be destroyed like the program's own.
  if (!icon) icon.Reset(CopyIcon(LoadIconW(nullptr, IDI_APPLICATION)));
  return icon;
}

}  // namespace zelkor::win32
