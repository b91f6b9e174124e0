// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The visual styles the program carries inside itself, applied to the whole application by name.

#include <QPalette>
#include <QString>
#include <vector>

#include "ConfigDesign.h"

namespace zelkor {

// A style keeps the desktop's palette (dark and high-contrast ones included), brought to the least
// contrast where it falls short (see ReadableColours.h): it sets shapes and spacing, not colours.
struct TVisualStyle {
  QString Name;
  QString BaseStyle;  // a Qt widget style every Qt build has
  QString StyleSheet;
};

// How Qt draws every built-in style (see VisualStyles.h for which there are), each under its name.
const std::vector<TVisualStyle>& BuiltInStyles();

// The style of that exact name, or nothing.
const TVisualStyle* FindStyle(const QString& name);

// Puts the named style on the application. When no style has that name the look stays as it is and,
// if asked, the failure dialog "Style '<name>' not found" is shown (error symbol, one Close button)
// before this returns. Gives whether the style was applied.
bool TrySetStyle(const QString& name, bool showFailureDialog);

// The style the program starts with.
inline const QString DefaultStyleName = QString::fromUtf8(config_design::StyleName);

}  // namespace zelkor
