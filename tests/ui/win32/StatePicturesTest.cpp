// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatePictures.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelkor::win32 {
namespace {

struct TPremultiplyCase {
  TRgba Straight;
  std::uint32_t Expected;  // blue, green, red, alpha from the lowest byte up
};

TEST(StatePicturesTest, PremultipliesEveryColourByItsAlphaAndKeepsTheAlpha) {
  const TPremultiplyCase cases[] = {
      {{255, 128, 0, 255}, BgraPixel(0, 128, 255, 255)},  // opaque: unchanged
      {{255, 128, 10, 0}, BgraPixel(0, 0, 0, 0)},         // transparent: no colour left
      {{200, 100, 50, 47}, BgraPixel(9, 18, 37, 47)},     // a corner pixel, rounded to nearest
      {{165, 28, 32, 223}, BgraPixel(28, 24, 144, 223)},  // a border pixel next to a corner
  };
  for (const TPremultiplyCase& test : cases) {
    TStatePicture picture;
    picture.Pixel(3, 5) = test.Straight;
    EXPECT_EQ(PremultipliedBgra(picture).at(5 * TStatePicture::Width + 3), test.Expected)
        << int(test.Straight.R) << "," << int(test.Straight.G) << "," << int(test.Straight.B) << " @ "
        << int(test.Straight.A);
    EXPECT_EQ(StraightBgra(picture).at(5 * TStatePicture::Width + 3),
              BgraPixel(test.Straight.B, test.Straight.G, test.Straight.R, test.Straight.A));
  }
}

// The image list holds the three pictures in state order, as premultiplied pixels, top row first.
TEST(StatePicturesTest, TheImageListHoldsThePremultipliedPicturesInStateOrder) {
  const TStatePictures pictures;
  ASSERT_EQ(ImageList_GetImageCount(pictures.ImageList()), TStatePicture::Count);
  int width = 0;
  int height = 0;
  ASSERT_TRUE(ImageList_GetIconSize(pictures.ImageList(), &width, &height));
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);

  for (int index = 0; index < TStatePicture::Count; ++index) {
    IMAGEINFO info{};
    ASSERT_TRUE(ImageList_GetImageInfo(pictures.ImageList(), index, &info));
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof(request.bmiHeader);
    request.bmiHeader.biWidth = info.rcImage.right - info.rcImage.left;
    request.bmiHeader.biHeight = -(info.rcImage.bottom - info.rcImage.top);
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    // The image list keeps all pictures in one strip; read the whole strip and cut this one out.
    BITMAP strip{};
    ASSERT_NE(GetObjectW(info.hbmImage, sizeof(strip), &strip), 0);
    request.bmiHeader.biWidth = strip.bmWidth;
    request.bmiHeader.biHeight = -strip.bmHeight;
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(strip.bmWidth) * strip.bmHeight);
    const TScreenDc screen;
    ASSERT_EQ(GetDIBits(screen.Get(), info.hbmImage, 0, static_cast<UINT>(strip.bmHeight), bits.data(), &request,
                        DIB_RGB_COLORS),
              strip.bmHeight);
    const std::vector<std::uint32_t> expected = PremultipliedBgra(DrawStatePicture(static_cast<TServiceStatus>(index)));
    for (int row = 0; row < 16; ++row)
      for (int column = 0; column < 16; ++column)
        ASSERT_EQ(bits.at(static_cast<std::size_t>((info.rcImage.top + row) * strip.bmWidth + info.rcImage.left + column)),
                  expected.at(static_cast<std::size_t>(row * 16 + column)))
            << "picture " << index << " column " << column << " row " << row;
  }
}

TEST(StatePicturesTest, EveryStateHasAnIconAndAMenuBitmapOfItsOwn) {
  const TStatePictures pictures;
  for (const TServiceStatus state : {ssUnknown, ssActive, ssStopped}) {
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(pictures.Icon(state), &info)) << int(state);
    const TOwnedBitmap colour(info.hbmColor);
    const TOwnedBitmap mask(info.hbmMask);
    BITMAP bitmap{};
    ASSERT_NE(GetObjectW(pictures.MenuBitmap(state), sizeof(bitmap), &bitmap), 0);
    EXPECT_EQ(bitmap.bmBitsPixel, 32);
    EXPECT_EQ(bitmap.bmWidth, 16);
  }
  EXPECT_NE(pictures.MenuBitmap(ssActive), pictures.MenuBitmap(ssStopped));
}

// On screens of more than 96 dpi each picture is as large as the shell's small icons there, drawn from
// the design by ScaleStatePicture; the list's size and the tray's may differ (two monitors).
TEST(StatePicturesTest, PicturesTakeTheSmallIconSizeOfTheirScreen) {
  const struct {
    int Dpi;
    int Size;
  } screens[] = {{96, 16}, {120, 20}, {144, 24}, {192, 32}};
  for (const auto& screen : screens) EXPECT_EQ(StatePictureSize(screen.Dpi), screen.Size) << screen.Dpi << " dpi";

  const TStatePictures pictures(24, 32);
  int width = 0;
  int height = 0;
  ASSERT_TRUE(ImageList_GetIconSize(pictures.ImageList(), &width, &height));
  EXPECT_EQ(width, 24);
  EXPECT_EQ(height, 24);
  for (const TServiceStatus state : {ssUnknown, ssActive, ssStopped}) {
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(pictures.Icon(state), &info)) << int(state);
    const TOwnedBitmap colour(info.hbmColor);
    const TOwnedBitmap mask(info.hbmMask);
    BITMAP iconBitmap{};
    ASSERT_NE(GetObjectW(colour.Get(), sizeof(iconBitmap), &iconBitmap), 0);
    EXPECT_EQ(iconBitmap.bmWidth, 32) << int(state);
    // The menu's bitmap holds the scaled picture's pixels exactly.
    BITMAP menuBitmap{};
    ASSERT_NE(GetObjectW(pictures.MenuBitmap(state), sizeof(menuBitmap), &menuBitmap), 0);
    ASSERT_EQ(menuBitmap.bmWidth, 32);
    ASSERT_EQ(menuBitmap.bmHeight, 32);
    ASSERT_NE(menuBitmap.bmBits, nullptr);
    const auto* bits = static_cast<const std::uint32_t*>(menuBitmap.bmBits);
    const std::vector<std::uint32_t> expected = PremultipliedBgra(ScaleStatePicture(DrawStatePicture(state), 32));
    EXPECT_EQ(std::vector<std::uint32_t>(bits, bits + expected.size()), expected) << int(state);
  }
}

}  // namespace
}  // namespace zelkor::win32
