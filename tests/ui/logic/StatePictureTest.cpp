// SPDX-License-Identifier: GPL-3.0-or-later
// The three state pictures, pixel by pixel: the named colours exactly, the rest by how it relates to
// them (cut corners, borders, highlight, fill, rim, light line).

#include <gtest/gtest.h>

#include <utility>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "StatePicture.h"

namespace zelkor {

// So that a failing comparison shows the colour.
void PrintTo(const TRgba& pixel, std::ostream* out) {
  *out << "(" << int(pixel.R) << ", " << int(pixel.G) << ", " << int(pixel.B) << ", alpha " << int(pixel.A) << ")";
}

namespace {

// Index of the last row and column of the 16 by 16 design picture, so rows and columns run 0 to
// Last.
constexpr int Last = 15;

// A failing case names itself rather than its bytes.
template <typename TCase>
requires requires(const TCase& c) { c.Name; }
// Chosen for any parameter type with a Name member, so a failing parameterised case prints its
// name instead of a dump of its colours.
void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

// Colours are written here as plain ints, and Opaque narrows them to bytes with full alpha for
// comparison with the drawn pixels.
struct TRgb {
  int R, G, B;
};

// The colours named for each picture.
struct TPictureCase {
  const char* Name;
  TServiceStatus Index;
  // Each field is the exact colour expected at one place in the picture;
  // NamedPixelsHaveTheirExactColours lists the rows and columns each one covers.
  TRgb TopBorder, Highlight, Fill2, Fill7, Fill13, LightLine, BottomBorder, SideTop, SideBottom;
};

// One case per drawable state. Index picks the picture to draw, and Name becomes the test-name
// suffix when the suite is instantiated.
const TPictureCase Pictures[] = {
    {"Orange",
     ssUnknown,
     {232, 128, 55},
     {253, 214, 174},
     {250, 173, 91},
     {247, 150, 56},
     {246, 135, 39},
     {249, 167, 100},
     {206, 96, 37},
     {230, 126, 52},
     {212, 101, 37}},
    {"Green",
     ssActive,
     {70, 148, 59},
     {201, 224, 172},
     {137, 194, 84},
     {97, 169, 66},
     {60, 149, 66},
     {121, 172, 113},
     {21, 111, 50},
     {69, 145, 58},
     {32, 117, 52}},
    {"Red",
     ssStopped,
     {210, 67, 59},
     {249, 197, 180},
     {243, 144, 123},
     {234, 103, 80},
     {233, 114, 87},
     {233, 117, 91},
     {165, 28, 32},
     {207, 63, 55},
     {174, 29, 33}},
};

// The casts keep only the low byte, so every component in Pictures has to stay within 0 to 255.
TRgba Opaque(const TRgb& colour) {
  return {static_cast<std::uint8_t>(colour.R), static_cast<std::uint8_t>(colour.G), static_cast<std::uint8_t>(colour.B),
          255};
}

// Sum of the three colour channels, from 0 to 765, with alpha ignored; the shading tests compare
// pixels only by this sum.
int Lightness(const TRgba& pixel) { return pixel.R + pixel.G + pixel.B; }

// True only for the four pixels (0,0), (15,0), (0,15) and (15,15).
bool IsCorner(int column, int row) { return (column == 0 || column == Last) && (row == 0 || row == Last); }

bool IsCornerNeighbour(int column, int row) {
  const bool onSide = column == 0 || column == Last;
  const bool onEnd = row == 0 || row == Last;
  // Covers the eight edge pixels next to a corner, for example (0,1), (1,0) and (14,15); (1,1) is
  // not one, because it lies on neither a side nor an end.
  return (onSide && (row == 1 || row == 14)) || (onEnd && (column == 1 || column == 14));
}

class StatePictureTest : public ::testing::TestWithParam<TPictureCase> {
 protected:
  // Drawn once for each test instance from the case's Index, so At and LightnessAt always read the
  // picture of the current parameter.
  const TStatePicture Picture = DrawStatePicture(GetParam().Index);
  const TRgba& At(int column, int row) const { return Picture.Pixel(column, row); }
  int LightnessAt(int column, int row) const { return Lightness(At(column, row)); }
};

TEST_P(StatePictureTest, NamedPixelsHaveTheirExactColours) {
  const TPictureCase& c = GetParam();
  struct TPlace {
    const char* Name;
    int Row, FirstColumn, LastColumn;
    TRgb Colour;
  };
  // Most rows are checked across columns 2 to 13, leaving out the cut corner columns. The light
  // line is checked only across 3 to 12, because its ends fade (see
  // LightLineFadesIntoTheFillAtItsEnds). Side colours are checked only at rows 2 and 13.
  const TPlace places[] = {
      {"top border", 0, 2, 13, c.TopBorder},
      {"highlight", 1, 2, 13, c.Highlight},
      {"fill row 2", 2, 2, 13, c.Fill2},
      {"fill row 7", 7, 2, 13, c.Fill7},
      {"fill row 13", 13, 2, 13, c.Fill13},
      {"light line", 14, 3, 12, c.LightLine},
      {"bottom border", 15, 2, 13, c.BottomBorder},
      {"left side at row 2", 2, 0, 0, c.SideTop},
      {"right side at row 2", 2, 15, 15, c.SideTop},
      {"left side at row 13", 13, 0, 0, c.SideBottom},
      {"right side at row 13", 13, 15, 15, c.SideBottom},
  };
  for (const TPlace& place : places) {
    for (int column = place.FirstColumn; column <= place.LastColumn; ++column) {
      // The message names the place and column, because one wrong band can fail twelve times in a
      // row.
      EXPECT_EQ(At(column, place.Row), Opaque(place.Colour)) << place.Name << ", column " << column;
    }
  }
}

TEST_P(StatePictureTest, CornersAreCutAndEverythingElseIsOpaque) {
  for (int row = 0; row <= Last; ++row) {
    for (int column = 0; column <= Last; ++column) {
      SCOPED_TRACE("pixel " + std::to_string(column) + "," + std::to_string(row));
      const TRgba& pixel = At(column, row);
      if (IsCorner(column, row)) {
        // A cut corner is at most 47 in alpha and dark in every channel. It is not required to be
        // fully transparent.
        EXPECT_LE(pixel.A, 47);
        EXPECT_TRUE(pixel.R < 64 && pixel.G < 64 && pixel.B < 64);
      } else if (IsCornerNeighbour(column, row)) {
        // The eight neighbours of the corners have exactly alpha 223. Every other pixel, including
        // the rest of the border, has to be fully opaque.
        EXPECT_EQ(pixel.A, 223);
      } else {
        EXPECT_EQ(pixel.A, 255);
      }
    }
  }
  // The pixels beside a corner are a darker shade of the border they continue.
  for (const int column : {1, 14}) {
    // Column 7 stands for the undisturbed middle of the top and bottom borders.
    EXPECT_LT(LightnessAt(column, 0), LightnessAt(7, 0));
    EXPECT_LT(LightnessAt(column, Last), LightnessAt(7, Last));
  }
  for (const int column : {0, Last}) {
    // On the sides, rows 2 and 13 stand for the undisturbed border next to rows 1 and 14.
    EXPECT_LT(LightnessAt(column, 1), LightnessAt(column, 2));
    EXPECT_LT(LightnessAt(column, 14), LightnessAt(column, 13));
  }
}

TEST_P(StatePictureTest, BordersAreLighterAtTheTopAndDarkenDownTheSides) {
  // Column 5 is compared, not a column next to a corner, so the check rests only on the named
  // border colours.
  EXPECT_GT(LightnessAt(5, 0), LightnessAt(5, Last));
  for (const int column : {0, Last}) {
    for (int row = 3; row <= 13; ++row)
      EXPECT_LE(LightnessAt(column, row), LightnessAt(column, row - 1)) << "row " << row;
    EXPECT_LT(LightnessAt(column, 13), LightnessAt(column, 2));
  }
}

TEST_P(StatePictureTest, HighlightEndsAreALittleDarker) {
  for (const int column : {1, 14}) {
    EXPECT_LT(LightnessAt(column, 1), LightnessAt(7, 1));
    // The ends of the highlight fall between the highlight's middle and the top border's middle in
    // lightness.
    EXPECT_GT(LightnessAt(column, 1), LightnessAt(7, 0));
  }
}

TEST_P(StatePictureTest, FillIsAVerticalGradientLightAtTheTop) {
  // Every row of the fill is one colour across columns 2 to 13.
  for (int row = 2; row <= 13; ++row)
    for (int column = 3; column <= 13; ++column) EXPECT_EQ(At(column, row), At(2, row)) << column << "," << row;

  // In the Red case the gradient turns. With its named colours, row 7 sums to 417 (234+103+80) and
  // row 13 to 434 (233+114+87), which satisfies the check that row 13 is lighter than row 8.
  if (GetParam().Index == ssStopped) {
    // Deepest at rows 7 and 8, lightening slightly towards row 13.
    EXPECT_EQ(At(7, 8), At(7, 7));
    for (int row = 2; row <= 13; ++row) EXPECT_GE(LightnessAt(7, row), LightnessAt(7, 7)) << "row " << row;
    for (int row = 3; row <= 7; ++row) EXPECT_LT(LightnessAt(7, row), LightnessAt(7, row - 1)) << "row " << row;
    for (int row = 9; row <= 13; ++row) EXPECT_GE(LightnessAt(7, row), LightnessAt(7, row - 1)) << "row " << row;
    EXPECT_GT(LightnessAt(7, 13), LightnessAt(7, 8));
  } else {
    // For Orange and Green, every row from 3 to 13 has to be strictly darker than the row above
    // it.
    for (int row = 3; row <= 13; ++row) EXPECT_LT(LightnessAt(7, row), LightnessAt(7, row - 1)) << "row " << row;
  }
}

TEST_P(StatePictureTest, InnerRimIsLighterInTheLowerHalfExceptInRed) {
  for (int row = 2; row <= 13; ++row) {
    for (const int column : {1, 14}) {
      SCOPED_TRACE("pixel " + std::to_string(column) + "," + std::to_string(row));
      if (GetParam().Index == ssStopped) {
        if (row >= 3 && row <= 12) {
          // In Red, the rim columns 1 and 14 match the fill exactly on rows 3 to 12. Rows 2 and 13
          // are left unchecked.
          EXPECT_EQ(At(column, row), At(7, row));
        }
      } else if (row >= 8) {
        // In the other pictures only rows 8 to 13 of the rim are checked, and each has to be
        // strictly lighter than the fill on the same row.
        EXPECT_GT(LightnessAt(column, row), LightnessAt(7, row));
      }
    }
  }
}

TEST_P(StatePictureTest, LightLineFadesIntoTheFillAtItsEnds) {
  const int line = LightnessAt(7, 14);
  const int fill = LightnessAt(7, 13);
  for (const int column : {1, 2, 13, 14}) {
    const int end = LightnessAt(column, 14);
    // Each end pixel has to fall between the line's middle and the fill row above it, whichever of
    // the two is lighter.
    EXPECT_GE(end, std::min(line, fill)) << "column " << column;
    EXPECT_LE(end, std::max(line, fill)) << "column " << column;
  }
  EXPECT_NE(At(1, 14), At(7, 14));
  // Column 2 falls inside the band checked for exact colours but outside the light line's checked
  // span, so its end really differs from the middle.
  EXPECT_NE(At(2, 14), At(7, 14));
}

// The fourth argument turns each case's Name into the test-name suffix, for example
// StatePictures/StatePictureTest.Red.
INSTANTIATE_TEST_SUITE_P(StatePictures, StatePictureTest, ::testing::ValuesIn(Pictures),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StatePicturesIndexTest, OnlyTheThreeStatesHavePictures) {
  // Status values 3 and 255 have no picture and have to throw std::out_of_range rather than draw
  // something.
  EXPECT_THROW(DrawStatePicture(static_cast<TServiceStatus>(3)), std::out_of_range);
  EXPECT_THROW(DrawStatePicture(static_cast<TServiceStatus>(255)), std::out_of_range);
  // Each state its own picture.
  EXPECT_NE(DrawStatePicture(ssUnknown).Pixels(), DrawStatePicture(ssActive).Pixels());
  // Pixels() of the pictures are compared as a whole, so two states may not share a picture.
  EXPECT_NE(DrawStatePicture(ssActive).Pixels(), DrawStatePicture(ssStopped).Pixels());
}

TEST(StatePicturesIndexTest, APlaceOutsideThePictureIsRefusedNotWrappedIntoTheNextRow) {
  const TStatePicture picture = DrawStatePicture(ssActive);
  // If the index were computed as row*16+column unchecked, (16,0) would read the same pixel as
  // (0,1). Each listed place has to throw instead, one past the end on each side.
  for (const auto& [column, row] : {std::pair{16, 0}, std::pair{-1, 1}, std::pair{0, 16}, std::pair{0, -1}})
    EXPECT_THROW(picture.Pixel(column, row), std::out_of_range) << column << "," << row;
}

// --- Scaled for screens of more than 96 dots per inch -----------------------------------------------

class ScaledStatePictureTest : public ::testing::TestWithParam<int> {};

// 16, 32 and 48 pixels (96, 192 and 288 dpi): every design pixel becomes a block of its exact colour.
TEST(ScaledStatePictureTest, WholeMultiplesReplicateEveryPixel) {
  for (const TServiceStatus state : {ssUnknown, ssActive, ssStopped}) {
    const TStatePicture design = DrawStatePicture(state);
    for (const int factor : {1, 2, 3}) {
      const TScaledStatePicture scaled = ScaleStatePicture(design, 16 * factor);
      // A size of 16*factor gives exactly (16*factor)² pixels, for example 2304 at factor 3.
      ASSERT_EQ(scaled.Pixels.size(), static_cast<std::size_t>(16 * factor * 16 * factor));
      for (int row = 0; row < scaled.Size; ++row)
        for (int column = 0; column < scaled.Size; ++column)
          ASSERT_EQ(scaled.Pixel(column, row), design.Pixel(column / factor, row / factor))
              << "state " << int(state) << " x" << factor << " at " << column << "," << row;
    }
  }
}

// The sizes between whole multiples (20 and 24 at 120 and 144 dpi, and a smaller one) keep the tile's
// look: mirrored edges alike (the design's corners and borders are), opaque inside, corners cut, and
// the whole picture's colour that of the design.
TEST_P(ScaledStatePictureTest, OtherSizesKeepTheTilesLook) {
  const int size = GetParam();
  for (const TServiceStatus state : {ssUnknown, ssActive, ssStopped}) {
    const TStatePicture design = DrawStatePicture(state);
    const TScaledStatePicture scaled = ScaleStatePicture(design, size);
    ASSERT_EQ(scaled.Size, size);
    const int last = size - 1;
    for (int row = 0; row < size; ++row)
      for (int column = 0; column < size; ++column) {
        const int alpha = scaled.Pixel(column, row).A;
        // Alpha has to mirror both left to right and top to bottom, because the design's corners
        // and borders are symmetric.
        EXPECT_EQ(alpha, scaled.Pixel(last - column, row).A) << column << "," << row;
        EXPECT_EQ(alpha, scaled.Pixel(column, last - row).A) << column << "," << row;
        // Wholly inside the design's border ring (its rows and columns 1 to 14): opaque.
        auto inside = [size](int at) { return at * 16 >= size && (at + 1) * 16 <= 15 * size; };
        if (inside(row) && inside(column)) {
          EXPECT_EQ(alpha, 255) << column << "," << row;
        }
      }
    // The corner pixel may blend with its neighbours but has to stay under half alpha.
    EXPECT_LT(scaled.Pixel(0, 0).A, 128);
    // The top border stays lighter than the bottom one, and the top row is as strong as the bottom.
    const TRgba top = scaled.Pixel(size / 2, 0);
    const TRgba bottom = scaled.Pixel(size / 2, last);
    // Only the middle column of the top and bottom rows is compared, by channel sum as in
    // Lightness.
    EXPECT_GT(top.R + top.G + top.B, bottom.R + bottom.G + bottom.B);
    // The weighted colour of the whole picture is the design's, within rounding.
    auto total = [](const std::vector<TRgba>& pixels, int pixelArea) {
      double sum[4] = {};
      for (const TRgba& p : pixels) {
        // Each channel is weighted by alpha and by pixelArea, and alpha itself is summed by area
        // alone.
        sum[0] += double(p.R) * p.A * pixelArea;
        sum[1] += double(p.G) * p.A * pixelArea;
        sum[2] += double(p.B) * p.A * pixelArea;
        sum[3] += double(p.A) * pixelArea;
      }
      return std::vector<double>(sum, sum + 4);
    };
    const std::vector<TRgba> designPixels(design.Pixels().begin(), design.Pixels().end());
    // Each total is scaled by the other picture's pixel count so both use the same units. At size
    // 20, 256 design pixels times 400 and 400 scaled pixels times 256 both make 102400.
    const auto expected = total(designPixels, size * size);
    const auto actual = total(scaled.Pixels, 16 * 16);
    for (int channel = 0; channel < 4; ++channel)
      EXPECT_NEAR(actual[channel] / expected[channel], 1.0, 0.01) << "channel " << channel;
  }
}

// None of these sizes is a multiple of 16, so these cases resample rather than replicate pixels.
INSTANTIATE_TEST_SUITE_P(Sizes, ScaledStatePictureTest, ::testing::Values(12, 20, 24, 40),
                         [](const auto& info) { return std::to_string(info.param) + "Pixels"; });

TEST(ScaledStatePictureTest, ASizeBelowOnePixelIsRefused) {
  EXPECT_THROW(ScaleStatePicture(DrawStatePicture(ssActive), 0), std::invalid_argument);
  // Both zero and a negative size throw std::invalid_argument.
  EXPECT_THROW(ScaleStatePicture(DrawStatePicture(ssActive), -16), std::invalid_argument);
}

}  // namespace
}  // namespace zelkor
