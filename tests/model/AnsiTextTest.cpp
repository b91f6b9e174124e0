// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnsiText.h"

#include <gtest/gtest.h>

#include <string>

namespace zelkor {
namespace {

struct TConversionCase {
  const char* Name;
  // Lets GoogleTest print a failing case by its Name alone, rather than dumping the raw byte
  // strings of Utf8 and Ansi.
  friend void PrintTo(const TConversionCase& value, std::ostream* out) { *out << value.Name; }
  std::string Utf8;
  std::string Ansi;
};

class AnsiFromUtf8Test : public ::testing::TestWithParam<TConversionCase> {};

// Each case's UTF-8 input must convert to exactly the expected code-page bytes, byte for byte.
TEST_P(AnsiFromUtf8Test, ConvertsLikeThePlatformAtItsDefaults) {
  EXPECT_EQ(AnsiFromUtf8(GetParam().Utf8), GetParam().Ansi);
}

// The lambda turns each case's Name into the test's suffix, so every Name must be a unique
// identifier-like word.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnsiFromUtf8Test,
    ::testing::Values(TConversionCase{"Ascii", "Spooler 1", "Spooler 1"},
                      TConversionCase{"LatinOneLetters", "Caf\xC3\xA9 \xC3\x9F\xC3\xBF", "Caf\xE9 \xDF\xFF"},
                      TConversionCase{"HighControlRange", "\xE2\x82\xAC\xE2\x80\x94\xC5\x92\xC5\xB8", "\x80\x97\x8C\x9F"},
                      TConversionCase{"FreePositionsKeepTheirControlCharacters", "\xC2\x81\xC2\x9D", "\x81\x9D"},
                      TConversionCase{"BestFitDropsDiacritics", "\xC4\x80\xC5\x82\xC4\x8C\xC5\x91", "AlCo"},
                      TConversionCase{"BestFitOfTypographicCharacters", "\xE2\x80\x90\xE2\x88\x92\xE2\x80\x82", "-- "},
                      TConversionCase{"CombiningAccentBecomesTheSpacingOne", "e\xCC\x81", "e\xB4"},
                      TConversionCase{"FullWidthFormsBecomeAscii", "\xEF\xBC\xA1\xEF\xBD\x82", "Ab"},
                      TConversionCase{"NoEquivalentGivesTheDefaultCharacter", "\xCE\xBB\xD0\x96\xE4\xB8\xAD", "???"},
                      TConversionCase{"CharacterBeyondTheBasicPlane", "a\xF0\x9F\x98\x80z", "a??z"},
                      TConversionCase{"InvalidUtf8BytesEachBecomeDefault", "a\xFF\xC3z", "a??z"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Takes all 256 single-byte strings, 0 through 255, to UTF-8 and back, so the two conversions must
// be exact inverses for every byte, the free control positions included.
TEST(AnsiTextTest, EveryByteSurvivesTheRoundTripThroughUtf8) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string ansi(1, static_cast<char>(byte));
    EXPECT_EQ(AnsiFromUtf8(Utf8FromAnsi(ansi)), ansi) << "byte " << byte;
  }
}

TEST(AnsiTextTest, AnsiToUtf8UsesTheWindows1252Table) {
  EXPECT_EQ(Utf8FromAnsi("Caf\xE9"), "Caf\xC3\xA9");
  EXPECT_EQ(Utf8FromAnsi("\x80\x8A\x9F"), "\xE2\x82\xAC\xC5\xA0\xC5\xB8");
  // Built with an explicit length of 3 so that the embedded NUL is kept; a NUL-terminated literal
  // alone would stop at "a", and the conversion must carry the NUL through.
  EXPECT_EQ(Utf8FromAnsi(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// Pairs are compared as whole strings, so a length difference alone, as in "spooler" against
// "spoole", must give inequality.
TEST(AnsiTextTest, EqualityIgnoresTheCaseOfEveryLetterOfTheCodePage) {
  const std::pair<std::string, std::string> same[] = {
      {"spooler", "SPOOLER"}, {"\xC0\xC9\xDE", "\xE0\xE9\xFE"}, {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF"}, {"", ""}};
  // Streaming left names the failing pair, since the loop has no case names.
  for (const auto& [left, right] : same) EXPECT_TRUE(AnsiSameTextIgnoringCase(left, right)) << left;

  // The empty string against a single space checks that empty input is not treated as equal to
  // everything.
  const std::pair<std::string, std::string> different[] = {
      {"spooler", "spoole"}, {"\xD7", "\xF7"} /* × and ÷ are no letters */, {"\xDF", "SS"}, {"a", "b"}, {"", " "}};
  for (const auto& [left, right] : different) EXPECT_FALSE(AnsiSameTextIgnoringCase(left, right)) << left;
}

}  // namespace
}  // namespace zelkor
