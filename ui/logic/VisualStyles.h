// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The visual styles the program carries inside itself, by name. Each toolkit draws them in its own
// way; which names exist, and what start-up shows when a name is not among them, is decided here.

#include <string>
#include <vector>

namespace zelkor {

// Every built-in style's name.
const std::vector<std::string>& BuiltInStyleNames();

// Whether a style of exactly that name (case counts) is built in.
bool IsBuiltInStyle(const std::string& name);

}  // namespace zelkor
