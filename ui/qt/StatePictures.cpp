// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatePictures.h"

#include <QPixmap>
#include <cstddef>
#include <initializer_list>

namespace zelkor {
namespace {

QImage Enlarged(const QImage& image, int size) {
  return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QIcon IconOfSizes(const QImage& image, std::initializer_list<int> sizes) {
  QIcon icon;
  for (const int size : sizes) icon.addPixmap(QPixmap::fromImage(Enlarged(image, size)));
  return icon;
}

}  // namespace

QImage ToImage(const TStatePicture& picture) {
  QImage image(TStatePicture::Width, TStatePicture::Height, QImage::Format_ARGB32);
  for (int row = 0; row < TStatePicture::Height; ++row) {
    for (int column = 0; column < TStatePicture::Width; ++column) {
      const TRgba& pixel = picture.Pixel(column, row);
      image.setPixel(column, row, qRgba(pixel.R, pixel.G, pixel.B, pixel.A));
    }
  }
  return image;
}

TStatePictures::TStatePictures() {
  for (int index = 0; index < Count; ++index) {
    FImages[index] = ToImage(DrawStatePicture(static_cast<TServiceStatus>(index)));
    FIcons[index] = IconOfSizes(FImages[index], {16, 32, 48});
    FTrayIcons[index] = IconOfSizes(FImages[index], {16, 22, 24, 32, 48, 64, 128, 256});
  }
}

const QImage& TStatePictures::Image(TServiceStatus index) const { return FImages.at(static_cast<std::size_t>(index)); }

const QIcon& TStatePictures::Icon(TServiceStatus index) const { return FIcons.at(static_cast<std::size_t>(index)); }

const QIcon& TStatePictures::TrayIcon(TServiceStatus index) const {
  return FTrayIcons.at(static_cast<std::size_t>(index));
}

}  // namespace zelkor
