// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ilSquare for the Windows build: the three state pictures as a 32-bit image list with alpha (for the
// list view), as 32-bit bitmaps (for the tray menu's items) and as icons (for the tray).

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Handles.h"
#include "Service.h"
#include "StatePicture.h"

namespace zelkor::win32 {

// One pixel of a 32-bit device-independent bitmap as it lies in memory: blue, green, red, alpha.
std::uint32_t BgraPixel(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha);

// The picture's pixels, top row first. Image lists and menus blend with premultiplied alpha (each
// colour already multiplied by its alpha); icons take straight alpha.
std::vector<std::uint32_t> PremultipliedBgra(const TStatePicture& picture);
std::vector<std::uint32_t> StraightBgra(const TStatePicture& picture);

// A 32-bit top-down DIB section holding these pixels (Width x Height of a state picture).
TOwnedBitmap CreatePictureBitmap(const std::vector<std::uint32_t>& pixels);

class TStatePictures {
 public:
  TStatePictures();

  HIMAGELIST ImageList() const { return FImageList.Get(); }
  HBITMAP MenuBitmap(TServiceStatus picture) const { return FMenuBitmaps.at(picture).Get(); }
  HICON Icon(TServiceStatus picture) const { return FIcons.at(picture).Get(); }

 private:
  TOwnedImageList FImageList;
  std::array<TOwnedBitmap, TStatePicture::Count> FMenuBitmaps;
  std::array<TOwnedIcon, TStatePicture::Count> FIcons;
};

}  // namespace zelkor::win32
