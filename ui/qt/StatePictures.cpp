// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatePictures.h"

#include <QPixmap>
#include <cstddef>
#include <initializer_list>

namespace zelkor {
namespace {

// QIcon hands out the pixmap whose size matches the one asked for times the screen's device-pixel
// ratio and scales another one (smoothly) only where none does: every size a list row or a menu item
// of 16 pixels needs at the ratios desktops offer (1 to 4 in quarter steps up to 2) is here.
constexpr std::initializer_list<int> ListSizes = {16, 20, 24, 28, 32, 36, 40, 48, 64};
// Trays also ask for 22 and 24 pixels (and those at 2x) and for the large sizes of a
// StatusNotifierItem's picture list.
constexpr std::initializer_list<int> TraySizes = {16, 20, 22, 24, 28, 32, 36, 40, 44, 48, 64, 128, 256};

// Either picture type: square, Pixel(column, row) from the top left.
template <typename TPicture>
QImage ImageOf(const TPicture& picture, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      const TRgba& pixel = picture.Pixel(column, row);
      image.setPixel(column, row, qRgba(pixel.R, pixel.G, pixel.B, pixel.A));
    }
  }
  return image;
}

QIcon IconOfSizes(const TStatePicture& design, std::initializer_list<int> sizes) {
  QIcon icon;
  for (const int size : sizes) icon.addPixmap(QPixmap::fromImage(ToImage(ScaleStatePicture(design, size))));
  return icon;
}

}  // namespace

QImage ToImage(const TStatePicture& picture) { return ImageOf(picture, TStatePicture::Width); }

QImage ToImage(const TScaledStatePicture& picture) { return ImageOf(picture, picture.Size); }

TStatePictures::TStatePictures() {
  for (int index = 0; index < Count; ++index) {
    const TStatePicture design = DrawStatePicture(static_cast<TServiceStatus>(index));
    FImages[index] = ToImage(design);
    FIcons[index] = IconOfSizes(design, ListSizes);
    FTrayIcons[index] = IconOfSizes(design, TraySizes);
  }
}

const QImage& TStatePictures::Image(TServiceStatus index) const { return FImages.at(static_cast<std::size_t>(index)); }

const QIcon& TStatePictures::Icon(TServiceStatus index) const { return FIcons.at(static_cast<std::size_t>(index)); }

const QIcon& TStatePictures::TrayIcon(TServiceStatus index) const {
  return FTrayIcons.at(static_cast<std::size_t>(index));
}

}  // namespace zelkor
