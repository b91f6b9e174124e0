// SPDX-License-Identifier: GPL-3.0-or-later
// The portable ANSI text: Windows-1252 stands for the system's ANSI code page. Conversions follow the
// platform's at their defaults: a character outside the code page becomes its best-fit character
// (a Latin letter without its diacritic, a plain dash for a typographic one) or "?" otherwise.

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "AnsiText.h"

namespace zelkor {
namespace {

constexpr char DefaultCharacter = '?';

// The characters of bytes 0x80 to 0x9F. The five positions the code page leaves free stand for the
// control characters of the same value, so every byte survives a round trip through Unicode.
constexpr std::array<char32_t, 32> HighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct TBestFit {
  char32_t Character;
  std::uint8_t Byte;
};

// Characters outside the code page and the byte that stands in for them, sorted by character.
constexpr TBestFit BestFits[] = {
#include "AnsiBestFitWindows1252.inc"
};

char32_t CharacterOfByte(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return HighControlRange[byte - 0x80];
  return byte;
}

unsigned char ByteOfCharacter(char32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<unsigned char>(character);
  for (std::size_t index = 0; index < HighControlRange.size(); ++index) {
    if (HighControlRange[index] == character) return static_cast<unsigned char>(0x80 + index);
  }
  const auto found = std::lower_bound(std::begin(BestFits), std::end(BestFits), character,
                                      [](const TBestFit& entry, char32_t value) { return entry.Character < value; });
  if (found != std::end(BestFits) && found->Character == character) return found->Byte;
  return DefaultCharacter;
}

// The upper-case byte of every letter of the code page; other bytes stand for themselves.
constexpr std::array<unsigned char, 256> MakeUpperCaseTable() {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte) table[byte] = static_cast<unsigned char>(byte);
  for (int byte = 'a'; byte <= 'z'; ++byte) table[byte] = static_cast<unsigned char>(byte - 0x20);
  for (int byte = 0xE0; byte <= 0xFE; ++byte) {
    if (byte != 0xF7) table[byte] = static_cast<unsigned char>(byte - 0x20);  // not the division sign
  }
  table[0x9A] = 0x8A;  // š Š
  table[0x9C] = 0x8C;  // œ Œ
  table[0x9E] = 0x8E;  // ž Ž
  table[0xFF] = 0x9F;  // ÿ Ÿ
  return table;
}

constexpr std::array<unsigned char, 256> UpperCase = MakeUpperCaseTable();

// Decodes one UTF-8 character at text[position]; an invalid sequence yields one invalid byte.
struct TDecoded {
  char32_t Character;
  std::size_t Length;
  bool Valid;
};

TDecoded DecodeUtf8(std::string_view text, std::size_t position) {
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  const unsigned char lead = byte(position);
  std::size_t length = 0;
  char32_t character = 0;
  char32_t minimum = 0;
  if (lead < 0x80) return {lead, 1, true};
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; character = lead & 0x1F; minimum = 0x80; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; character = lead & 0x0F; minimum = 0x800; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; character = lead & 0x07; minimum = 0x10000; }
  else return {0, 1, false};
  if (position + length > text.size()) return {0, 1, false};
  for (std::size_t index = 1; index < length; ++index) {
    const unsigned char next = byte(position + index);
    if ((next & 0xC0) != 0x80) return {0, 1, false};
    character = (character << 6) | (next & 0x3F);
  }
  if (character < minimum || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
    return {0, 1, false};
  }
  return {character, length, true};
}

void AppendUtf8(std::string& out, char32_t character) {
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xC0 | (character >> 6));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (character >> 12));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  }
}

}  // namespace

TAnsiString AnsiFromUtf8(std::string_view utf8) {
  TAnsiString ansi;
  ansi.reserve(utf8.size());
  std::size_t position = 0;
  while (position < utf8.size()) {
    const TDecoded decoded = DecodeUtf8(utf8, position);
    if (!decoded.Valid) {
      ansi += DefaultCharacter;
    } else if (decoded.Character >= 0x10000) {
      // The platform converts UTF-16: each half of the surrogate pair becomes a default character.
      ansi.append(2, DefaultCharacter);
    } else {
      ansi += static_cast<char>(ByteOfCharacter(decoded.Character));
    }
    position += decoded.Length;
  }
  return ansi;
}

std::string Utf8FromAnsi(std::string_view ansi) {
  std::string utf8;
  utf8.reserve(ansi.size());
  for (const char byte : ansi) AppendUtf8(utf8, CharacterOfByte(static_cast<unsigned char>(byte)));
  return utf8;
}

bool AnsiSameTextIgnoringCase(std::string_view left, std::string_view right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
    return UpperCase[static_cast<unsigned char>(a)] == UpperCase[static_cast<unsigned char>(b)];
  });
}

}  // namespace zelkor
