// SPDX-License-Identifier: GPL-3.0-or-later
// The contrast the program keeps on any palette: text at 4.5:1, a highlight at 3:1.

#include <gtest/gtest.h>

#include <algorithm>

#include "CaseNames.h"
#include "ReadableColours.h"

using namespace zelkor;

namespace {

using zelkor::testing::PrintTo;

// The ratio takes its two colours in either order and spans 1 for identical colours to 21 for
// black on white; grey 0x77 on white lands just under 4.5, the case JustBelowTurnsBlack relies on.
TEST(ContrastRatioTest, FollowsTheWcagFormula) {
  EXPECT_DOUBLE_EQ(ContrastRatio({0, 0, 0}, {255, 255, 255}), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio({255, 255, 255}, {0, 0, 0}), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio({0x30, 0x8C, 0xC6}, {0x30, 0x8C, 0xC6}), 1.0);
  EXPECT_NEAR(ContrastRatio({0x77, 0x77, 0x77}, {255, 255, 255}), 4.48, 0.01);
  // The tray menu's old highlight against its background.
  EXPECT_NEAR(ContrastRatio({0xD6, 0xF2, 0xE5}, {0xFB, 0xFC, 0xFD}), 1.16, 0.01);
}

// Text is measured against Background, and Expected is the exact colour ReadableText must hand
// back.
struct TTextCase {
  const char* Name;
  TRgb Text, Background, Expected;
};

class ReadableTextTest : public ::testing::TestWithParam<TTextCase> {};

// Two checks: the exact colour returned, and that this colour reaches MinimumTextContrast against
// the background.
TEST_P(ReadableTextTest, KeepsReadableTextAndTurnsTheRestBlackOrWhite) {
  const TRgb readable = ReadableText(GetParam().Text, GetParam().Background);
  EXPECT_EQ(readable, GetParam().Expected);
  EXPECT_GE(ContrastRatio(readable, GetParam().Background), MinimumTextContrast);
}

// Text already readable comes back unchanged; otherwise the expected answer is black or white, as
// in GreyOnDarkTurnsWhite, where 0x55 on 0x20 falls short and white is chosen.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadableTextTest,
    ::testing::Values(TTextCase{"DarkOnLightKept", {0x1F, 0x2D, 0x3A}, {255, 255, 255}, {0x1F, 0x2D, 0x3A}},
                      TTextCase{"LightOnDarkKept", {0xCC, 0xCC, 0xCC}, {0x1E, 0x1E, 0x1E}, {0xCC, 0xCC, 0xCC}},
                      // White on a mid blue selection reads at 3.7:1 only.
                      TTextCase{"WhiteOnMidBlueTurnsBlack", {255, 255, 255}, {0x30, 0x8C, 0xC6}, {0, 0, 0}},
                      TTextCase{"GreyOnDarkTurnsWhite", {0x55, 0x55, 0x55}, {0x20, 0x20, 0x20}, {255, 255, 255}},
                      TTextCase{"JustBelowTurnsBlack", {0x77, 0x77, 0x77}, {255, 255, 255}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Kept means the highlight must come back unchanged; only when it is not kept does Darker say
// which way it must have moved.
struct THighlightCase {
  const char* Name;
  TRgb Highlight, Surface, OtherSurface;
  bool Kept;
  bool Darker;  // where moved: towards black (else towards white)
};

class VisibleHighlightTest : public ::testing::TestWithParam<THighlightCase> {};

// Every answer must reach MinimumHighlightContrast against both surfaces, whether or not the
// colour was changed.
TEST_P(VisibleHighlightTest, StandsOutFromBothSurfaces) {
  const THighlightCase& given = GetParam();
  const TRgb visible = VisibleHighlight(given.Highlight, given.Surface, given.OtherSurface);
  EXPECT_GE(ContrastRatio(visible, given.Surface), MinimumHighlightContrast);
  EXPECT_GE(ContrastRatio(visible, given.OtherSurface), MinimumHighlightContrast);
  // A kept highlight needs no check of direction or amount.
  if (given.Kept) {
    EXPECT_EQ(visible, given.Highlight);
    return;
  }
  // Direction is judged by the sum of the three channels: a lower sum afterwards counts as moving
  // towards black.
  const int before = given.Highlight.R + given.Highlight.G + given.Highlight.B;
  const int after = visible.R + visible.G + visible.B;
  EXPECT_EQ(after < before, given.Darker);
  // As little as it takes: just past the least contrast from the nearer surface.
  EXPECT_LT(std::min(ContrastRatio(visible, given.Surface), ContrastRatio(visible, given.OtherSurface)),
            MinimumHighlightContrast + 0.5);
}

// Each case gives two surfaces the highlight must stand out from; in HighContrastCyanOnBlackKept
// both are black, so the same surface twice is a valid input.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleHighlightTest,
    ::testing::Values(
        THighlightCase{"MidBlueOnWhiteKept", {0x30, 0x8C, 0xC6}, {255, 255, 255}, {0xEF, 0xEF, 0xEF}, true, false},
        THighlightCase{"PaleGreenOnNearWhiteDarkened", {0xD6, 0xF2, 0xE5}, {0xFB, 0xFC, 0xFD}, {0xEE, 0xF2, 0xF5}, false, true},
        THighlightCase{"LightBlueOnDarkKept", {0x3D, 0xAE, 0xE9}, {0x23, 0x26, 0x29}, {0x31, 0x36, 0x3B}, true, false},
        THighlightCase{"DarkGreyOnDarkLightened", {0x2A, 0x2E, 0x32}, {0x23, 0x26, 0x29}, {0x31, 0x36, 0x3B}, false, false},
        THighlightCase{"HighContrastCyanOnBlackKept", {0x00, 0xFF, 0xFF}, {0, 0, 0}, {0, 0, 0}, true, false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
