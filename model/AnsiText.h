// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The single-byte text the services table keeps, in the system's ANSI code page. On Windows that is
// the code page GetACP reports; elsewhere Windows-1252 stands for it. All conversions between that
// text and the UTF-8 of the rest of the program happen here.

#include <string>
#include <string_view>

namespace zelkor {

// Bytes in the ANSI code page (not UTF-8).
using TAnsiString = std::string;

// UTF-8 to ANSI as WideCharToMultiByte does at its defaults: a character the code page lacks becomes
// its best-fit character, or the code page's default character.
TAnsiString AnsiFromUtf8(std::string_view utf8);

// ANSI to UTF-8.
std::string Utf8FromAnsi(std::string_view ansi);

// Equality of two ANSI texts, ignoring the case of every letter the code page knows.
bool AnsiSameTextIgnoringCase(std::string_view left, std::string_view right);

}  // namespace zelkor
