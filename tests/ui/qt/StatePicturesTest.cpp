// SPDX-License-Identifier: GPL-3.0-or-later
// The state pictures as Qt images and icons: every pixel drawn reaches the image unchanged, and the
// icons show it at every size and device-pixel ratio by the scaling rule of both programs. How the
// pictures look, and how that rule keeps it, is tested without a toolkit (StatePictureTest).

#include <QtTest>
#include <stdexcept>
#include <utility>

#include "ServiceRow.h"
#include "StatePictures.h"
#include "TrayParts.h"

using namespace zelkor;

namespace {

QColor Pixel(const QImage& image, int column, int row) { return image.pixelColor(column, row); }

QColor ColourOf(const TRgba& pixel) { return QColor(pixel.R, pixel.G, pixel.B, pixel.A); }

// A pixmap keeps its pixels premultiplied by their alpha, so the nearly transparent corners are
// compared as a pixmap holds them.
QImage Premultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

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
      const QImage shown = pictures.Icon(index).pixmap(QSize(16, 16), 1.0).toImage();
      QCOMPARE(shown.size(), QSize(16, 16));
      QCOMPARE(Pixel(shown, 7, 7), Pixel(pictures.Image(index), 7, 7));
    }
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pictures.Image(static_cast<TServiceStatus>(3)));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pictures.Icon(static_cast<TServiceStatus>(3)));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pictures.TrayIcon(static_cast<TServiceStatus>(7)));
  }

  // Every size an icon is asked for, at every device-pixel ratio, is the design brought to that size by
  // the one rule both programs use (ScaleStatePicture): at whole multiples each pixel becomes a block,
  // and at 20, 22, 24 … pixels neither border is drawn twice as thick as its opposite.
  void iconsAtEverySizeFollowTheOneScalingRule() {
    struct TCase {
      const char* Icon;
      int Size;  // device-independent pixels
      qreal Ratio;
    };
    const TCase cases[] = {
        {"list", 16, 1.0},  {"list", 16, 1.25}, {"list", 16, 1.5},  {"list", 16, 1.75},
        {"list", 16, 2.0},  {"list", 16, 2.5},  {"list", 16, 3.0},  {"list", 16, 4.0},
        {"tray", 16, 1.0},  {"tray", 22, 1.0},  {"tray", 24, 1.0},  {"tray", 16, 1.5},
        {"tray", 16, 2.0},  {"tray", 22, 2.0},  {"tray", 24, 2.0},  {"tray", 64, 1.0},
        {"tray", 128, 1.0}, {"tray", 256, 1.0},
    };
    const TStatePictures pictures;
    for (const TCase& sample : cases) {
      const int pixels = qRound(sample.Size * sample.Ratio);
      for (int picture = 0; picture < TStatePictures::Count; ++picture) {
        const auto index = static_cast<TServiceStatus>(picture);
        const QIcon& icon = QByteArray(sample.Icon) == "tray" ? pictures.TrayIcon(index) : pictures.Icon(index);
        const QByteArray what = QByteArray(sample.Icon) + " picture " + QByteArray::number(picture) + " at " +
                                QByteArray::number(sample.Size) + " px x" + QByteArray::number(sample.Ratio);
        const QImage shown = icon.pixmap(QSize(sample.Size, sample.Size), sample.Ratio).toImage();
        QVERIFY2(shown.size() == QSize(pixels, pixels), what);
        const QImage expected = ToImage(ScaleStatePicture(DrawStatePicture(index), pixels));
        QVERIFY2(Premultiplied(shown) == Premultiplied(expected), what);
      }
    }
  }

  // The list rows, the tray menu's items and the tray icon ask for 16 pixels and get the screen's
  // device pixels: 32 x 32 on a screen at 2x (CTest runs this once more with QT_SCALE_FACTOR=2).
  void picturesFollowTheScreensDevicePixelRatio() {
    const qreal ratio = qApp->devicePixelRatio();
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
      QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    const int pixels = qRound(16 * ratio);
    const TStatePictures pictures;
    TServiceRow row;
    row.SetPictureIndex(ssStopped, pictures);
    TTrayServiceItem item(TTrayItemId{}, pictures, nullptr);
    item.SetPictureIndex(ssStopped);
    TStateTrayIcon tray(pictures, nullptr);
    tray.SetPictureIndex(ssStopped);
    const QImage expected = ToImage(ScaleStatePicture(DrawStatePicture(ssStopped), pixels));
    const std::pair<const char*, QIcon> shown[] = {{"list", row.icon(0)}, {"menu", item.icon()}, {"tray", tray.icon()}};
    for (const auto& [where, icon] : shown) {
      const QPixmap pixmap = icon.pixmap(QSize(16, 16));
      QVERIFY2(pixmap.size() == QSize(pixels, pixels), where);
      QVERIFY2(qFuzzyCompare(pixmap.devicePixelRatio(), ratio), where);
      QVERIFY2(Premultiplied(pixmap.toImage()) == Premultiplied(expected), where);
    }
  }
};

QTEST_MAIN(TStatePicturesTest)
#include "StatePicturesTest.moc"
