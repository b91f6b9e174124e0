// SPDX-License-Identifier: GPL-3.0-or-later
// The system's ANSI text conversions held against the portable Windows-1252 ones: on a system whose
// ANSI code page is 1252, both must give the same bytes, so that a services file reads and writes the
// same on every platform.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnsiText.h"
#include "PortableAnsiText.h"

namespace zelkor {
namespace {

// Every check below assumes the system converts with code page 1252 (Wine's default for an English
// locale, and Windows' for Western European ones).
class Win32AnsiTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GetACP(), 1252u) << "the system's ANSI code page is not Windows-1252"; }
};

std::string Utf8Of(char32_t character) {
  std::string utf8;
  if (character < 0x80) {
    utf8 += static_cast<char>(character);
  } else if (character < 0x800) {
    utf8 += static_cast<char>(0xC0 | (character >> 6));
    utf8 += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (character >> 12));
    utf8 += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (character >> 18));
    utf8 += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (character & 0x3F));
  }
  return utf8;
}

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
    text += ' ';
  }
  return text;
}

TEST_F(Win32AnsiTextTest, EveryByteReadsAsTheSameCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string ansi(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8FromAnsi(ansi), zelkor_portable::Utf8FromAnsi(ansi)) << "byte " << byte;
  }
}

// Every character of the Basic Multilingual Plane outside the surrogates, one at a time and between
// ASCII letters, so that a character turning into more or fewer bytes shows too.
TEST_F(Win32AnsiTextTest, EveryCharacterIsWrittenAsTheSameBytes) {
  int differences = 0;
  for (char32_t character = 1; character < 0x10000; ++character) {
    if (character >= 0xD800 && character <= 0xDFFF) continue;
    const std::string utf8 = "a" + Utf8Of(character) + "z";
    const std::string system = AnsiFromUtf8(utf8);
    const std::string portable = zelkor_portable::AnsiFromUtf8(utf8);
    if (system != portable && ++differences <= 40) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(character) << ": system " << Hex(system)
                    << "portable " << Hex(portable);
    }
  }
  EXPECT_EQ(differences, 0) << "characters written differently";
}

// How many default characters a malformed sequence gives is the UTF-8 decoder's own business; Wine's
// and the portable one differ for encoded surrogates and for sequences beyond U+10FFFF, so only the
// forms both read alike are held against each other.
TEST_F(Win32AnsiTextTest, CharactersBeyondTheBasicPlaneAndMalformedTextGiveTheSameBytes) {
  const std::string cases[] = {
      "a" + Utf8Of(0x1F600) + "z",  // a character written as a UTF-16 surrogate pair
      "a" + Utf8Of(0x10000) + Utf8Of(0x10FFFF),
      "a\xFF\xC3z",                       // a stray and a truncated sequence
      "\xC0\xAF",                         // an overlong form
      std::string("a\0b", 3),
  };
  for (const std::string& utf8 : cases) {
    EXPECT_EQ(Hex(AnsiFromUtf8(utf8)), Hex(zelkor_portable::AnsiFromUtf8(utf8))) << "UTF-8 " << Hex(utf8);
  }
}

// Equality ignoring case of any two single bytes. The system's comparison is locale-aware and goes
// beyond case in one place among single bytes: it takes the circumflex accent (0x5E) and the modifier
// letter circumflex (0x88) as the same. The portable comparison folds case only.
TEST_F(Win32AnsiTextTest, SingleBytesCompareAlikeIgnoringCase) {
  int differences = 0;
  for (int left = 1; left < 256; ++left) {
    for (int right = left; right < 256; ++right) {
      if (left == 0x5E && right == 0x88) {
        EXPECT_TRUE(AnsiSameTextIgnoringCase("x^y", "x\x88y"));
        continue;
      }
      const std::string a = "x" + std::string(1, static_cast<char>(left)) + "y";
      const std::string b = "x" + std::string(1, static_cast<char>(right)) + "y";
      const bool system = AnsiSameTextIgnoringCase(a, b);
      if (system != zelkor_portable::AnsiSameTextIgnoringCase(a, b) && ++differences <= 40) {
        ADD_FAILURE() << "bytes " << Hex(a.substr(1, 1)) << "and " << Hex(b.substr(1, 1)) << ": system says "
                      << (system ? "same" : "different");
      }
    }
  }
  EXPECT_EQ(differences, 0) << "byte pairs compared differently";
}

// The system's comparison is locale-aware: beyond case it also equates texts of different lengths.
// Only case may make two texts of the table the same, else two different services would be one.
TEST_F(Win32AnsiTextTest, OnlyCaseMakesTextsOfDifferentBytesTheSame) {
  const std::pair<std::string, std::string> same[] = {
      {"spooler", "SPOOLER"}, {"\xE9t\xE9 \xE6", "\xC9T\xC9 \xC6"}, {"\x9A\x9C\xFF", "\x8A\x8C\x9F"}};
  for (const auto& [left, right] : same) EXPECT_TRUE(AnsiSameTextIgnoringCase(left, right)) << Hex(left);

  const std::pair<std::string, std::string> different[] = {
      {"Stra\xDF" "e", "STRASSE"},               // ß taken as "ss"
      {"\xE6", "ae"},                            // æ taken as "ae"
      {"Spooler", "Spoo\xADler"},                // a soft hyphen, which has no weight
      {"Spooler", std::string("Spooler\0", 8)},  // a NUL, which has no weight either
  };
  for (const auto& [left, right] : different) EXPECT_FALSE(AnsiSameTextIgnoringCase(left, right)) << Hex(right);
}

}  // namespace
}  // namespace zelkor
