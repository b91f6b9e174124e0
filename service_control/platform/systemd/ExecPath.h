// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A service's command line as one text, the way a Windows service's binary path reads.

#include <cstddef>
#include <string>
#include <vector>

namespace zelkor {

// The arguments joined by single spaces; an argument that holds a space or a tab (or is empty, so that it
// still shows) is put in double quotes. No arguments give the empty text.
std::string FormatExecPath(const std::vector<std::string>& argv);
// The bytes one argument takes in that text, its quotes counted (the blank between two not).
std::size_t FormattedArgumentBytes(const std::string& argument);

}  // namespace zelkor
