// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three state pictures (orange, green, red), one per TServiceStatus so that a state is its own
// picture index, as 16 x 16 straight-alpha pixels. Each toolkit turns them into its own image type.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Service.h"

namespace zelkor {

struct TRgba {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  std::uint8_t A = 0;

  friend bool operator==(const TRgba&, const TRgba&) = default;
};

class TStatePicture {
 public:
  static constexpr int Width = 16;
  static constexpr int Height = 16;
  static constexpr int Count = 3;  // pictures, one per state

  // Row 0 is the top row, column 0 the left column. A place outside the picture raises std::out_of_range.
  const TRgba& Pixel(int column, int row) const { return FPixels.at(Index(column, row)); }
  TRgba& Pixel(int column, int row) { return FPixels.at(Index(column, row)); }
  // Row by row from the top, each row from the left.
  const std::array<TRgba, Width * Height>& Pixels() const { return FPixels; }

 private:
  static std::size_t Index(int column, int row) {
    if (column < 0 || column >= Width || row < 0 || row >= Height) throw std::out_of_range("no such pixel");
    return static_cast<std::size_t>(row * Width + column);
  }
  std::array<TRgba, Width * Height> FPixels{};
};

// Draws the picture of one state. Raises std::out_of_range for a value that is not one of the three.
TStatePicture DrawStatePicture(TServiceStatus index);

// A state picture at another square size, for screens of more than 96 dots per inch.
struct TScaledStatePicture {
  int Size = 0;
  std::vector<TRgba> Pixels;  // Size x Size, row by row from the top, each row from the left
  const TRgba& Pixel(int column, int row) const { return Pixels.at(static_cast<std::size_t>(row * Size + column)); }
};

// Each pixel of the result takes the pixels of the design it covers, weighted by the area covered (with
// their colours weighted by their alpha). At whole multiples of 16 that is pixel replication: every
// design pixel becomes a k x k block of exactly its colour. At the sizes between (20 and 24 pixels at
// 120 and 144 dpi) it keeps what the design is made of: one-pixel borders of equal strength on
// opposite sides, the cut corners alike, the gradient and the colour as a whole; repeating some rows
// and columns instead (nearest neighbour) would draw one border twice as thick as its opposite.
// Raises std::invalid_argument for a size below 1.
TScaledStatePicture ScaleStatePicture(const TStatePicture& picture, int size);

}  // namespace zelkor
