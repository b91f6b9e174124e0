// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own icon (a window frame with a gear badge), embedded in the program file.

#include "Handles.h"

namespace zelkor::win32 {

// The icon at size x size pixels from the program's resources; the system's application icon when the
// running module carries none (a test program).
TOwnedIcon LoadProgramIcon(int size);

}  // namespace zelkor::win32
