// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The portable ANSI text (Windows-1252 tables of our own), built a second time into the Windows tests
// under a namespace of its own, so that it can be held against the system's conversions.

#include <string>
#include <string_view>

namespace zelkor_portable {

std::string AnsiFromUtf8(std::string_view utf8);
std::string Utf8FromAnsi(std::string_view ansi);
bool AnsiSameTextIgnoringCase(std::string_view left, std::string_view right);

}  // namespace zelkor_portable
