// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatePicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <stdexcept>

namespace zelkor {

namespace {

struct TRgb {
  int R = 0;
  int G = 0;
  int B = 0;
};

// The colours every picture is built from; everything else is blended from them.
struct TPalette {
  TRgb TopBorder;
  TRgb Highlight;   // row 1
  TRgb Fill2;       // fill at rows 2, 7 and 13
  TRgb Fill7;
  TRgb Fill13;
  TRgb LightLine;   // row 14
  TRgb BottomBorder;
  TRgb SideTop;     // side borders at row 2 …
  TRgb SideBottom;  // … and at row 13
  bool DeepestInMiddle;  // the fill is deepest at rows 7 and 8 and lightens again below
  bool InnerRim;         // columns 1 and 14 lighten in the lower half
};

const std::array<TPalette, TStatePicture::Count> Palettes = {{
    // ssUnknown: orange
    {{232, 128, 55}, {253, 214, 174}, {250, 173, 91}, {247, 150, 56}, {246, 135, 39}, {249, 167, 100},
     {206, 96, 37}, {230, 126, 52}, {212, 101, 37}, false, true},
    // ssActive: green
    {{70, 148, 59}, {201, 224, 172}, {137, 194, 84}, {97, 169, 66}, {60, 149, 66}, {121, 172, 113},
     {21, 111, 50}, {69, 145, 58}, {32, 117, 52}, false, true},
    // ssStopped: red
    {{210, 67, 59}, {249, 197, 180}, {243, 144, 123}, {234, 103, 80}, {233, 114, 87}, {233, 117, 91},
     {165, 28, 32}, {207, 63, 55}, {174, 29, 33}, true, false},
}};

constexpr int Last = TStatePicture::Width - 1;  // the last row and the last column
constexpr int CornerAlpha = 40;                  // near-black and mostly transparent: a cut corner
constexpr int CornerNeighbourAlpha = 223;
constexpr double CornerShade = 0.2;      // the corners keep a trace of the colour
constexpr double NeighbourShade = 0.85;  // border pixels next to a corner are a little darker

TRgb Mix(const TRgb& from, const TRgb& to, double share) {
  auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return {channel(from.R, to.R), channel(from.G, to.G), channel(from.B, to.B)};
}

TRgb Darker(const TRgb& colour, double factor) {
  auto channel = [factor](int value) { return static_cast<int>(std::lround(value * factor)); };
  return {channel(colour.R), channel(colour.G), channel(colour.B)};
}

TRgb FillAt(const TPalette& palette, int row) {
  if (row <= 7) return Mix(palette.Fill2, palette.Fill7, (row - 2) / 5.0);
  if (palette.DeepestInMiddle) {
    if (row == 8) return palette.Fill7;
    return Mix(palette.Fill7, palette.Fill13, (row - 8) / 5.0);
  }
  return Mix(palette.Fill7, palette.Fill13, (row - 7) / 6.0);
}

TRgb SideAt(const TPalette& palette, int row) {
  return Mix(palette.SideTop, palette.SideBottom, (row - 2) / 11.0);
}

// Columns 1 and 14 of the fill: the same as the fill, or for a rimmed picture a little lighter in the
// lower half, more so towards the bottom.
TRgb RimAt(const TPalette& palette, int row) {
  const TRgb fill = FillAt(palette, row);
  if (!palette.InnerRim || row < 8) return fill;
  return Mix(fill, palette.Highlight, 0.05 * (row - 7));
}

void Put(TStatePicture& picture, int column, int row, const TRgb& colour, int alpha = 255) {
  auto channel = [](int value) { return static_cast<std::uint8_t>(value); };
  picture.Pixel(column, row) = {channel(colour.R), channel(colour.G), channel(colour.B), channel(alpha)};
}

}  // namespace

TStatePicture DrawStatePicture(TServiceStatus index) {
  const TPalette& palette = Palettes.at(static_cast<std::size_t>(index));
  TStatePicture picture;

  // The fill first, then the lines and the border over it.
  for (int row = 2; row <= 13; ++row) {
    for (int column = 2; column <= 13; ++column) Put(picture, column, row, FillAt(palette, row));
    Put(picture, 1, row, RimAt(palette, row));
    Put(picture, 14, row, RimAt(palette, row));
    Put(picture, 0, row, SideAt(palette, row));
    Put(picture, Last, row, SideAt(palette, row));
  }

  // Row 1: the highlight, its ends a little darker.
  for (int column = 2; column <= 13; ++column) Put(picture, column, 1, palette.Highlight);
  const TRgb highlightEnd = Mix(palette.Highlight, palette.TopBorder, 0.3);
  Put(picture, 1, 1, highlightEnd);
  Put(picture, 14, 1, highlightEnd);

  // Row 14: the light line, fading into the fill over its two outer pixels on each side.
  for (int column = 3; column <= 12; ++column) Put(picture, column, 14, palette.LightLine);
  const TRgb nearFade = Mix(palette.Fill13, palette.LightLine, 2.0 / 3.0);
  const TRgb farFade = Mix(palette.Fill13, palette.LightLine, 1.0 / 3.0);
  Put(picture, 2, 14, nearFade);
  Put(picture, 13, 14, nearFade);
  Put(picture, 1, 14, farFade);
  Put(picture, 14, 14, farFade);

  // Top and bottom borders.
  for (int column = 2; column <= 13; ++column) {
    Put(picture, column, 0, palette.TopBorder);
    Put(picture, column, Last, palette.BottomBorder);
  }

  // Each corner is cut off: the corner pixel near-black and almost transparent, its two border
  // neighbours a darker border shade, partly transparent.
  const TRgb topNeighbour = Darker(palette.TopBorder, NeighbourShade);
  const TRgb bottomNeighbour = Darker(palette.BottomBorder, NeighbourShade);
  const TRgb upperSideNeighbour = Darker(palette.SideTop, NeighbourShade);
  const TRgb lowerSideNeighbour = Darker(palette.SideBottom, NeighbourShade);
  for (const int column : {0, Last}) {
    const int inner = column == 0 ? 1 : Last - 1;
    Put(picture, column, 0, Darker(palette.BottomBorder, CornerShade), CornerAlpha);
    Put(picture, column, Last, Darker(palette.BottomBorder, CornerShade), CornerAlpha);
    Put(picture, inner, 0, topNeighbour, CornerNeighbourAlpha);
    Put(picture, column, 1, upperSideNeighbour, CornerNeighbourAlpha);
    Put(picture, inner, Last, bottomNeighbour, CornerNeighbourAlpha);
    Put(picture, column, 14, lowerSideNeighbour, CornerNeighbourAlpha);
  }
  return picture;
}

TScaledStatePicture ScaleStatePicture(const TStatePicture& picture, int size) {
  if (size < 1) throw std::invalid_argument("A state picture has at least one pixel");
  constexpr int Design = TStatePicture::Width;
  static_assert(TStatePicture::Height == Design, "the design is square");
  // In units of 1/(Design * size) of the picture: a result pixel spans Design units, a design pixel
  // size units; the overlaps are whole numbers and every result pixel's weights add up to Design².
  auto overlap = [size](int result, int design) {
    const int from = std::max(result * Design, design * size);
    const int to = std::min((result + 1) * Design, (design + 1) * size);
    return std::max(0, to - from);
  };
  TScaledStatePicture scaled;
  scaled.Size = size;
  scaled.Pixels.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      std::int64_t alpha = 0;
      std::int64_t red = 0;
      std::int64_t green = 0;
      std::int64_t blue = 0;
      for (int designRow = row * Design / size; designRow <= std::min(Design - 1, ((row + 1) * Design - 1) / size); ++designRow) {
        const int height = overlap(row, designRow);
        for (int designColumn = column * Design / size;
             designColumn <= std::min(Design - 1, ((column + 1) * Design - 1) / size); ++designColumn) {
          const std::int64_t weight = static_cast<std::int64_t>(height) * overlap(column, designColumn);
          const TRgba& pixel = picture.Pixel(designColumn, designRow);
          alpha += weight * pixel.A;
          red += weight * pixel.A * pixel.R;
          green += weight * pixel.A * pixel.G;
          blue += weight * pixel.A * pixel.B;
        }
      }
      TRgba result;
      constexpr std::int64_t Area = static_cast<std::int64_t>(Design) * Design;
      result.A = static_cast<std::uint8_t>((alpha + Area / 2) / Area);
      if (alpha > 0) {
        result.R = static_cast<std::uint8_t>((red + alpha / 2) / alpha);
        result.G = static_cast<std::uint8_t>((green + alpha / 2) / alpha);
        result.B = static_cast<std::uint8_t>((blue + alpha / 2) / alpha);
      }
      scaled.Pixels.push_back(result);
    }
  }
  return scaled;
}

}  // namespace zelkor
