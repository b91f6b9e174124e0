// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows are designed in Tahoma. Few Linux systems have it as a system font, but Debian's
// fonts-wine ships a free one outside the font directories; the program loads it for itself.

#include <QStringList>

namespace zelkor {

// Where a free Tahoma (regular and bold) is looked for.
QStringList DesignFontFiles();

// Loads the design font from those files unless the system already has the family; true when the
// family is there afterwards. Without it the windows keep the platform's font, narrowed where a
// caption would not fit.
bool LoadDesignFont(const QStringList& files = DesignFontFiles());

}  // namespace zelkor
