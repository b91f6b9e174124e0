// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three state pictures as Qt images and icons: the main window keeps one of these as its image
// list (ilSquare) and shares it with its list rows, the tray icon and the tray menu. The pictures
// themselves are drawn by the toolkit-neutral DrawStatePicture and brought to other sizes by
// ScaleStatePicture, the rule the Windows program uses too. Needs a QGuiApplication for the icons.

#include <QIcon>
#include <QImage>
#include <array>

#include "StatePicture.h"

namespace zelkor {

class TStatePictures {
 public:
  static constexpr int Width = TStatePicture::Width;
  static constexpr int Height = TStatePicture::Height;
  static constexpr int Count = TStatePicture::Count;

  TStatePictures();

  // The picture itself: Width x Height, QImage::Format_ARGB32 (straight alpha). An index that is not
  // one of the three states raises std::out_of_range.
  const QImage& Image(TServiceStatus index) const;
  // For list rows and menu items: the picture at its own size and at that size times the usual
  // device-pixel ratios, so that a screen at 2x shows a picture of 32 x 32 pixels.
  const QIcon& Icon(TServiceStatus index) const;
  // For the notification area: the same, also at the sizes some trays ask for (22, 24, 64 … pixels).
  const QIcon& TrayIcon(TServiceStatus index) const;

 private:
  std::array<QImage, Count> FImages;
  std::array<QIcon, Count> FIcons;
  std::array<QIcon, Count> FTrayIcons;
};

// The picture as a straight-alpha QImage.
QImage ToImage(const TStatePicture& picture);
QImage ToImage(const TScaledStatePicture& picture);

}  // namespace zelkor
