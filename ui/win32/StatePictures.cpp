// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatePictures.h"

#include <cstring>
#include <stdexcept>

namespace zelkor::win32 {
namespace {

std::uint8_t Premultiplied(std::uint8_t colour, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((colour * alpha + 127) / 255);
}

TOwnedIcon CreatePictureIcon(const TStatePicture& picture) {
  const TOwnedBitmap colour = CreatePictureBitmap(StraightBgra(picture));
  // With a 32-bit colour bitmap the alpha channel does the masking; the mask is all zeros.
  const std::vector<std::uint16_t> maskBits(TStatePicture::Height, 0);  // one word per row
  const TOwnedBitmap mask(CreateBitmap(TStatePicture::Width, TStatePicture::Height, 1, 1, maskBits.data()));
  if (!colour || !mask) throw std::runtime_error("Cannot create the state picture icon");
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask.Get();
  info.hbmColor = colour.Get();
  TOwnedIcon icon(CreateIconIndirect(&info));
  if (!icon) throw std::runtime_error("Cannot create the state picture icon");
  return icon;
}

}  // namespace

std::uint32_t BgraPixel(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha) {
  return static_cast<std::uint32_t>(blue) | static_cast<std::uint32_t>(green) << 8 |
         static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(alpha) << 24;
}

std::vector<std::uint32_t> PremultipliedBgra(const TStatePicture& picture) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(picture.Pixels().size());
  for (const TRgba& pixel : picture.Pixels())
    pixels.push_back(BgraPixel(Premultiplied(pixel.B, pixel.A), Premultiplied(pixel.G, pixel.A),
                               Premultiplied(pixel.R, pixel.A), pixel.A));
  return pixels;
}

std::vector<std::uint32_t> StraightBgra(const TStatePicture& picture) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(picture.Pixels().size());
  for (const TRgba& pixel : picture.Pixels()) pixels.push_back(BgraPixel(pixel.B, pixel.G, pixel.R, pixel.A));
  return pixels;
}

TOwnedBitmap CreatePictureBitmap(const std::vector<std::uint32_t>& pixels) {
  if (pixels.size() != static_cast<std::size_t>(TStatePicture::Width * TStatePicture::Height))
    throw std::invalid_argument("A state picture has 16 x 16 pixels");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = TStatePicture::Width;
  info.bmiHeader.biHeight = -TStatePicture::Height;  // top-down: the first row in memory is the top one
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  TOwnedBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) throw std::runtime_error("Cannot create a state picture bitmap");
  std::memcpy(bits, pixels.data(), pixels.size() * sizeof(std::uint32_t));
  GdiFlush();
  return bitmap;
}

TStatePictures::TStatePictures()
    : FImageList(ImageList_Create(TStatePicture::Width, TStatePicture::Height, ILC_COLOR32, TStatePicture::Count, 0)) {
  if (!FImageList) throw std::runtime_error("Cannot create the state picture list");
  for (int index = 0; index < TStatePicture::Count; ++index) {
    const auto state = static_cast<TServiceStatus>(index);
    const TStatePicture picture = DrawStatePicture(state);
    // The image list copies the bitmap; the menus keep theirs, which this object owns.
    FMenuBitmaps.at(index) = CreatePictureBitmap(PremultipliedBgra(picture));
    if (ImageList_Add(FImageList.Get(), FMenuBitmaps.at(index).Get(), nullptr) != index)
      throw std::runtime_error("Cannot fill the state picture list");
    FIcons.at(index) = CreatePictureIcon(picture);
  }
}

}  // namespace zelkor::win32
