// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ilSquare for the Windows build: the three state pictures as a 32-bit image list with alpha (for the
// list view), as 32-bit bitmaps (for the tray menu's items) and as icons (for the tray), each at the
// size of a small icon on its screen (16 pixels at 96 dpi, 32 at 192), scaled from the 16 x 16 design.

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
std::vector<std::uint32_t> PremultipliedBgra(const TScaledStatePicture& picture);
std::vector<std::uint32_t> StraightBgra(const TScaledStatePicture& picture);

// A 32-bit top-down DIB section holding these pixels (size x size).
TOwnedBitmap CreatePictureBitmap(const std::vector<std::uint32_t>& pixels, int size = TStatePicture::Width);

// The size the shell draws a small icon at on a screen of this resolution: the pictures' size there.
int StatePictureSize(int dpi);

class TStatePictures {
 public:
  // The list's pictures at listSize, the tray's icons and the tray menu's bitmaps at traySize.
  explicit TStatePictures(int listSize = TStatePicture::Width, int traySize = TStatePicture::Width);
  int ListSize() const { return FListSize; }
  int TraySize() const { return FTraySize; }

  HIMAGELIST ImageList() const { return FImageList.Get(); }
  HBITMAP MenuBitmap(TServiceStatus picture) const { return FMenuBitmaps.at(picture).Get(); }
  HICON Icon(TServiceStatus picture) const { return FIcons.at(picture).Get(); }

 private:
  int FListSize;
  int FTraySize;
  TOwnedImageList FImageList;
  std::array<TOwnedBitmap, TStatePicture::Count> FMenuBitmaps;
  std::array<TOwnedIcon, TStatePicture::Count> FIcons;
};

}  // namespace zelkor::win32
