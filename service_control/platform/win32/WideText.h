// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program keeps its text in UTF-8; the Windows wide-character calls take UTF-16. Every crossing
// between the two goes through here.

#include <string>
#include <string_view>

namespace zelkor::win32 {

// UTF-8 to UTF-16. A malformed byte sequence becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

// The longest start of the text of at most maxUnits UTF-16 units that does not cut a surrogate pair
// in half: a fixed-size field of the system then holds whole characters only.
std::wstring_view WideStart(std::wstring_view wide, std::size_t maxUnits);

// True when the text holds a NUL. The system reads a name only up to its first NUL, so such a name
// would address another object than the one asked for: callers refuse it instead.
bool HasEmbeddedNul(std::string_view text);

}  // namespace zelkor::win32
