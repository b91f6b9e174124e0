// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own icon, drawn from the SVG in the resources.

#include <QIcon>

namespace zelkor {

// The icon at 16 x 16 and 32 x 32 pixels, 32-bit colour with alpha.
QIcon ProgramIcon();

}  // namespace zelkor
