// SPDX-License-Identifier: GPL-3.0-or-later
// The state pictures as Qt images and icons: every pixel drawn reaches the image unchanged, and the
// icons show it at their sizes. How the pictures look is tested without a toolkit (StatePictureTest).

#include <QtTest>
#include <stdexcept>

#include "StatePictures.h"

using namespace zelkor;

namespace {

QColor Pixel(const QImage& image, int column, int row) { return image.pixelColor(column, row); }

QColor ColourOf(const TRgba& pixel) { return QColor(pixel.R, pixel.G, pixel.B, pixel.A); }

}  // namespace

class TStatePicturesTest : public QObject {
  Q_OBJECT

 private slots:
  // Straight alpha throughout: the nearly transparent corners keep their colour too.
  void imagesHoldTheDrawnPixelsExactly() {
    const TStatePictures pictures;
    for (int picture = 0; picture < TStatePictures::Count; ++picture) {
      const auto index = static_cast<TServiceStatus>(picture);
      const TStatePicture drawn = DrawStatePicture(index);
      const QImage image = pictures.Image(index);
      QCOMPARE(image.size(), QSize(16, 16));
      QCOMPARE(image.format(), QImage::Format_ARGB32);
      for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
          const QByteArray where = QByteArray::number(picture) + " at " + QByteArray::number(column) + "," +
                                   QByteArray::number(row);
          QVERIFY2(Pixel(image, column, row) == ColourOf(drawn.Pixel(column, row)), where);
        }
      }
      // The whole image against one made here from the drawn pixels, as straight-alpha words.
      QImage expected(16, 16, QImage::Format_ARGB32);
      for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
          const TRgba& pixel = drawn.Pixel(column, row);
          expected.setPixel(column, row, qRgba(pixel.R, pixel.G, pixel.B, pixel.A));
        }
      }
      QCOMPARE(image, expected);
    }
  }

  void listKeepsThePicturesByStateIndex() {
    const TStatePictures pictures;
    for (int picture = 0; picture < TStatePictures::Count; ++picture) {
      const auto index = static_cast<TServiceStatus>(picture);
      const QImage shown = pictures.Icon(index).pixmap(16, 16).toImage();
      QCOMPARE(shown.size(), QSize(16, 16));
      QCOMPARE(Pixel(shown, 7, 7), Pixel(pictures.Image(index), 7, 7));
    }
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pictures.Image(static_cast<TServiceStatus>(3)));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pictures.Icon(static_cast<TServiceStatus>(3)));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pictures.TrayIcon(static_cast<TServiceStatus>(7)));
  }

  // A larger tray icon repeats each pixel in a block, so the tile keeps its hard edges.
  void trayIconsEnlargeWithoutBlurring() {
    const TStatePictures pictures;
    for (int picture = 0; picture < TStatePictures::Count; ++picture) {
      const auto index = static_cast<TServiceStatus>(picture);
      const QImage original = pictures.Image(index);
      for (const int factor : {1, 2, 4}) {
        const QImage shown = pictures.TrayIcon(index).pixmap(16 * factor, 16 * factor).toImage();
        QCOMPARE(shown.size(), QSize(16 * factor, 16 * factor));
        for (int row = 0; row < 16 * factor; ++row) {
          for (int column = 0; column < 16 * factor; ++column) {
            const QColor expected = Pixel(original, column / factor, row / factor);
            const QColor actual = Pixel(shown, column, row);
            QCOMPARE(actual.alpha(), expected.alpha());
            if (expected.alpha() == 255) QCOMPARE(actual, expected);
          }
        }
      }
    }
  }
};

QTEST_MAIN(TStatePicturesTest)
#include "StatePicturesTest.moc"
