// SPDX-License-Identifier: GPL-3.0-or-later
// The ANSI text on Windows: the system's own ANSI code page (GetACP) and its own conversions and
// comparison, so the table's bytes are exactly those any other program of this system would keep.

#include <windows.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "AnsiText.h"
#include "platform/win32/WideText.h"

namespace zelkor {
namespace {

int SystemLength(std::size_t length) {
  if (length > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long for the system");
  return static_cast<int>(length);
}

}  // namespace

TAnsiString AnsiFromUtf8(std::string_view utf8) {
  const std::wstring wide = win32::WideFromUtf8(utf8);
  if (wide.empty()) return {};
  const int wideLength = SystemLength(wide.size());
  // Flags 0 and no default character: the system's best fit, else the code page's default character.
  const int ansiLength = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  TAnsiString ansi(static_cast<std::size_t>(ansiLength), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), ansiLength, nullptr, nullptr);
  return ansi;
}

std::string Utf8FromAnsi(std::string_view ansi) {
  if (ansi.empty()) return {};
  const int ansiLength = SystemLength(ansi.size());
  const int wideLength = MultiByteToWideChar(CP_ACP, 0, ansi.data(), ansiLength, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), ansiLength, wide.data(), wideLength);
  return win32::Utf8FromWide(wide);
}

bool AnsiSameTextIgnoringCase(std::string_view left, std::string_view right) {
  // Texts that differ only in case have the same length. The locale-aware comparison alone also takes
  // texts of other lengths as equal (ß and "ss", æ and "ae", a soft hyphen or a NUL more or less), which
  // would make two different services one when the table is searched.
  if (left.size() != right.size()) return false;
  // The system rejects a null text even of length 0.
  const char* const leftText = left.empty() ? "" : left.data();
  const char* const rightText = right.empty() ? "" : right.data();
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, leftText, SystemLength(left.size()), rightText,
                        SystemLength(right.size())) == CSTR_EQUAL;
}

}  // namespace zelkor
