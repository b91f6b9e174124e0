// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatePictures.h"

#include <cstring>
#include <stdexcept>

namespace zelkor::win32 {
namespace {

// Rounds colour * alpha / 255 to the nearest integer. For example, colour 200 with alpha 128 gives
// (25600 + 127) / 255 = 100. The largest case, 255 and 255, gives 255, so the result always fits a
// byte.
std::uint8_t Premultiplied(std::uint8_t colour, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((colour * alpha + 127) / 255);
}

// The premultiplied BGRA form, used for the image list's bitmaps and the menu bitmaps.
template <typename TPixels>
std::vector<std::uint32_t> PremultipliedOf(const TPixels& source) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(source.size());
  for (const TRgba& pixel : source)
    pixels.push_back(BgraPixel(Premultiplied(pixel.B, pixel.A), Premultiplied(pixel.G, pixel.A),
                               Premultiplied(pixel.R, pixel.A), pixel.A));
  return pixels;
}

// The straight form, with colour kept apart from alpha, used for the icon's colour bitmap.
template <typename TPixels>
std::vector<std::uint32_t> StraightOf(const TPixels& source) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(source.size());
  for (const TRgba& pixel : source) pixels.push_back(BgraPixel(pixel.B, pixel.G, pixel.R, pixel.A));
  return pixels;
}

TOwnedIcon CreatePictureIcon(const TScaledStatePicture& picture) {
  const TOwnedBitmap colour = CreatePictureBitmap(StraightBgra(picture), picture.Size);
  // With a 32-bit colour bitmap the alpha channel does the masking; the mask is all zeros (each row
  // whole 16-bit words).
  const std::vector<std::uint16_t> maskBits(static_cast<std::size_t>(picture.Size) * ((picture.Size + 15) / 16), 0);
  const TOwnedBitmap mask(CreateBitmap(picture.Size, picture.Size, 1, 1, maskBits.data()));
  // Both bitmaps are destroyed when this function returns, so the icon built from them must not
  // depend on these handles.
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

// Packs the pixel as 0xAARRGGBB, stored little-endian as the bytes B, G, R, A. For example,
// BgraPixel(0x10, 0x20, 0x30, 0xFF) is 0xFF302010.
std::uint32_t BgraPixel(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha) {
  return static_cast<std::uint32_t>(blue) | static_cast<std::uint32_t>(green) << 8 |
         static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(alpha) << 24;
}

std::vector<std::uint32_t> PremultipliedBgra(const TStatePicture& picture) { return PremultipliedOf(picture.Pixels()); }
std::vector<std::uint32_t> StraightBgra(const TStatePicture& picture) { return StraightOf(picture.Pixels()); }
std::vector<std::uint32_t> PremultipliedBgra(const TScaledStatePicture& picture) { return PremultipliedOf(picture.Pixels); }
std::vector<std::uint32_t> StraightBgra(const TScaledStatePicture& picture) { return StraightOf(picture.Pixels); }

// The pixels run row by row, size * size of them; a size of 16 needs 256. Any other count throws
// invalid_argument.
TOwnedBitmap CreatePictureBitmap(const std::vector<std::uint32_t>& pixels, int size) {
  if (size < 1 || pixels.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size))
    throw std::invalid_argument("A state picture has size x size pixels");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  // A negative height makes the bitmap top-down, so the first row in memory is the top one.
  info.bmiHeader.biHeight = -size;  // top-down: the first row in memory is the top one
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  TOwnedBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) throw std::runtime_error("Cannot create a state picture bitmap");
  std::memcpy(bits, pixels.data(), pixels.size() * sizeof(std::uint32_t));
  // Flushes pending GDI work on the section before the bitmap is handed on.
  GdiFlush();
  return bitmap;
}

// Uses the small-icon width at this resolution. When that metric gives nothing, it scales the
// design width from 96 dpi instead, so a width of 16 at 144 dpi becomes 24.
int StatePictureSize(int dpi) {
  const int size = GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi));
  return size > 0 ? size : MulDiv(TStatePicture::Width, dpi, 96);
}

// For each status from 0 to Count - 1 it draws the design once. It then scales the design to the
// list size for the image list, and to the tray size for a menu bitmap and an icon.
TStatePictures::TStatePictures(int listSize, int traySize)
    : FListSize(listSize),
      FTraySize(traySize),
      FImageList(ImageList_Create(listSize, listSize, ILC_COLOR32, TStatePicture::Count, 0)) {
  if (!FImageList) throw std::runtime_error("Cannot create the state picture list");
  for (int index = 0; index < TStatePicture::Count; ++index) {
    const TStatePicture design = DrawStatePicture(static_cast<TServiceStatus>(index));
    // The image list copies the bitmap; the menus keep theirs, which this object owns.
    const TOwnedBitmap listBitmap = CreatePictureBitmap(PremultipliedBgra(ScaleStatePicture(design, listSize)), listSize);
    // The image's position in the list must equal its status, so that a status picks its picture
    // by index. Any mismatch throws.
    if (ImageList_Add(FImageList.Get(), listBitmap.Get(), nullptr) != index)
      throw std::runtime_error("Cannot fill the state picture list");
    const TScaledStatePicture tray = ScaleStatePicture(design, traySize);
    // The at calls throw if Count exceeds the arrays' length.
    FMenuBitmaps.at(index) = CreatePictureBitmap(PremultipliedBgra(tray), traySize);
    FIcons.at(index) = CreatePictureIcon(tray);
  }
}

}  // namespace zelkor::win32
