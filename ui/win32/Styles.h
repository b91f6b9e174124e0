// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The visual styles the program carries inside itself. On Windows every one of them is the system's
// own visual theme of the common controls (version 6, asked for by the program's manifest).

#include <string>

namespace zelkor::win32 {

// Applies the named style to every window of the program. When no style has that name the look stays
// as it is and, if asked, the failure dialog "Style '<name>' not found" is shown (error symbol, one
// Close button) before this returns. Gives whether the style was applied.
bool TrySetStyle(const std::string& name, bool showFailureDialog);

}  // namespace zelkor::win32
