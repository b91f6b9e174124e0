// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadableColours.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelkor {
namespace {

// Turns an sRGB channel into linear light for the luminance: 0 gives 0 and 255 gives 1, and
// channels up to 10 (10/255 is at most 0.04045) take the straight segment.
double Linear(std::uint8_t channel) {
  const double value = channel / 255.0;
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so white has luminance 1 and black 0.
double Luminance(TRgb colour) { return 0.2126 * Linear(colour.R) + 0.7152 * Linear(colour.G) + 0.0722 * Linear(colour.B); }

// A share of 0 keeps the colour and 1 gives toward. The uint8_t channels promote to int, so to -
// from may be negative without wrapping: 100 toward 0 at share 0.5 gives 50.
TRgb Mix(TRgb colour, TRgb toward, double share) {
  const auto channel = [share](std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * share));
  };
  return {channel(colour.R, toward.R), channel(colour.G, toward.G), channel(colour.B, toward.B)};
}

constexpr TRgb Black{0, 0, 0};
constexpr TRgb White{255, 255, 255};

// Both surfaces must reach the ratio; standing out from one alone is not enough.
bool StandsOut(TRgb highlight, TRgb surface, TRgb otherSurface) {
  return ContrastRatio(highlight, surface) >= MinimumHighlightContrast &&
         ContrastRatio(highlight, otherSurface) >= MinimumHighlightContrast;
}

// The least mix with that end that stands out, in steps of 1/50, or none.
std::optional<std::pair<int, TRgb>> LeastMix(TRgb highlight, TRgb end, TRgb surface, TRgb otherSurface) {
  // Step 1 mixes in 2% of the end colour and step 50 gives the end colour itself.
  constexpr int Steps = 50;
  for (int step = 1; step <= Steps; ++step) {
    const TRgb mixed = Mix(highlight, end, static_cast<double>(step) / Steps);
    if (StandsOut(mixed, surface, otherSurface)) return std::pair{step, mixed};
  }
  return std::nullopt;
}

}  // namespace

double ContrastRatio(TRgb first, TRgb second) {
  const double lighter = std::max(Luminance(first), Luminance(second));
  const double darker = std::min(Luminance(first), Luminance(second));
  // Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
  return (lighter + 0.05) / (darker + 0.05);
}

TRgb ReadableText(TRgb text, TRgb background) {
  if (ContrastRatio(text, background) >= MinimumTextContrast) return text;
  // Whichever of black and white has the higher ratio on this background; a tie goes to black.
  return ContrastRatio(Black, background) >= ContrastRatio(White, background) ? Black : White;
}

TRgb VisibleHighlight(TRgb highlight, TRgb surface, TRgb otherSurface) {
  if (StandsOut(highlight, surface, otherSurface)) return highlight;
  const auto darker = LeastMix(highlight, Black, surface, otherSurface);
  const auto lighter = LeastMix(highlight, White, surface, otherSurface);
  // Fewer steps means the hue is changed less; when both ends need the same number of steps, the
  // darker mix wins.
  if (darker && (!lighter || darker->first <= lighter->first)) return darker->second;
  if (lighter) return lighter->second;
  // Surfaces far apart in lightness leave no colour at 3:1 from both: the one that stands out most.
  const auto least = [&](TRgb colour) { return std::min(ContrastRatio(colour, surface), ContrastRatio(colour, otherSurface)); };
  return least(Black) >= least(White) ? Black : White;
}

}  // namespace zelkor
