// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Menu captions shown exactly as given.

#include <string>

namespace zelkor {

// The caption (UTF-8) as both toolkits' menus take it so that it shows literally: every "&", which
// would otherwise mark the next character as the item's keyboard mnemonic and vanish, is doubled.
std::string LiteralMenuCaption(const std::string& caption);

}  // namespace zelkor
