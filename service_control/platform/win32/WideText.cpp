// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/WideText.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace zelkor::win32 {
namespace {

int CheckedLength(std::size_t length) {
  // The system calls take int lengths, so a longer text throws rather than being passed on as a
  // wrapped count.
  if (length > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long for the system");
  return static_cast<int>(length);
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
  // The system call does not accept a zero length, so empty text returns here.
  if (utf8.empty()) return {};
  const int inputLength = CheckedLength(utf8.size());
  // The first call, given no buffer, returns the UTF-16 units needed; the second fills exactly
  // that many, and no terminating NUL is counted because the length is explicit.
  const int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inputLength, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inputLength, wide.data(), wideLength);
  return wide;
}

std::wstring_view WideStart(std::wstring_view wide, std::size_t maxUnits) {
  if (wide.size() <= maxUnits) return wide;
  std::size_t length = maxUnits;
  // The last unit kept would be the first half of a pair whose second half is cut off.
  if (length > 0 && IS_HIGH_SURROGATE(wide[length - 1])) --length;
  return wide.substr(0, length);
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int inputLength = CheckedLength(wide.size());
  // Same two passes as WideFromUtf8: first the UTF-8 byte count, then the conversion into a string
  // of that size.
  const int utf8Length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), inputLength, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(utf8Length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), inputLength, utf8.data(), utf8Length, nullptr, nullptr);
  return utf8;
}

bool HasEmbeddedNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace zelkor::win32
