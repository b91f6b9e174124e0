#pragma once
// The three state pictures (orange, green, red), one per TServiceStatus, so that a state is its own
// picture index. They are drawn once, pixel by pixel, when the list is made, and never change.
//
// The main window keeps one of these as its image list (ilSquare) and shares it with its list rows,
// the tray icon and the tray menu. Needs a QGuiApplication for the icons; the images do not.

#include <QIcon>
#include <QImage>
#include <array>

#include "Service.h"

namespace zelkor {

class TStatePictures {
 public:
  static constexpr int Width = 16;
  static constexpr int Height = 16;
  static constexpr int Count = 3;

  TStatePictures();

  // The picture itself: Width x Height, QImage::Format_ARGB32 (straight alpha). An index that is not
  // one of the three states raises std::out_of_range.
  const QImage& Image(TServiceStatus index) const;
  // For list rows and menu items: the picture at its own size.
  const QIcon& Icon(TServiceStatus index) const;
  // For the notification area: the same picture, also enlarged pixel by pixel (no blurring) for the
  // larger icon sizes some trays ask for.
  const QIcon& TrayIcon(TServiceStatus index) const;

 private:
  std::array<QImage, Count> FImages;
  std::array<QIcon, Count> FIcons;
  std::array<QIcon, Count> FTrayIcons;
};

// Draws one picture; TStatePictures keeps the results. Raises std::out_of_range for an index that
// is not one of the three states.
QImage DrawStatePicture(TServiceStatus index);

}  // namespace zelkor
