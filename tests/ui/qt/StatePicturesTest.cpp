// The three state pictures, pixel by pixel, and the icons made from them.

#include <QtTest>
#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "StatePictures.h"

using namespace zelkor;

namespace {

int Lightness(const QColor& colour) { return colour.red() + colour.green() + colour.blue(); }

QColor Pixel(const QImage& image, int column, int row) { return image.pixelColor(column, row); }

bool IsCorner(int column, int row) { return (column == 0 || column == 15) && (row == 0 || row == 15); }

bool IsCornerNeighbour(int column, int row) {
  const bool onSide = column == 0 || column == 15;
  const bool onEnd = row == 0 || row == 15;
  return (onSide && (row == 1 || row == 14)) || (onEnd && (column == 1 || column == 14));
}

}  // namespace

class TStatePicturesTest : public QObject {
  Q_OBJECT

 private slots:
  void namedPixelsHaveTheirExactColours_data() {
    QTest::addColumn<int>("picture");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("firstColumn");
    QTest::addColumn<int>("lastColumn");
    QTest::addColumn<QColor>("colour");

    struct TRow {
      const char* Name;
      int Row, FirstColumn, LastColumn;
    };
    // What each column of the colour table names, and where it stands.
    const TRow places[] = {
        {"top border", 0, 2, 13},  {"highlight", 1, 2, 13}, {"fill row 2", 2, 2, 13},
        {"fill row 7", 7, 2, 13},  {"fill row 13", 13, 2, 13}, {"light line", 14, 3, 12},
        {"bottom border", 15, 2, 13}, {"side at row 2", 2, 0, 0}, {"side at row 2", 2, 15, 15},
        {"side at row 13", 13, 0, 0}, {"side at row 13", 13, 15, 15},
    };
    const QColor colours[3][9] = {
        {{232, 128, 55}, {253, 214, 174}, {250, 173, 91}, {247, 150, 56}, {246, 135, 39}, {249, 167, 100},
         {206, 96, 37}, {230, 126, 52}, {212, 101, 37}},
        {{70, 148, 59}, {201, 224, 172}, {137, 194, 84}, {97, 169, 66}, {60, 149, 66}, {121, 172, 113},
         {21, 111, 50}, {69, 145, 58}, {32, 117, 52}},
        {{210, 67, 59}, {249, 197, 180}, {243, 144, 123}, {234, 103, 80}, {233, 114, 87}, {233, 117, 91},
         {165, 28, 32}, {207, 63, 55}, {174, 29, 33}},
    };
    const int colourOfPlace[] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 8};
    for (int picture = 0; picture < 3; ++picture) {
      for (std::size_t place = 0; place < std::size(places); ++place) {
        const TRow& where = places[place];
        QTest::addRow("picture %d, %s, column %d", picture, where.Name, where.FirstColumn)
            << picture << where.Row << where.FirstColumn << where.LastColumn
            << colours[picture][colourOfPlace[place]];
      }
    }
  }

  void namedPixelsHaveTheirExactColours() {
    QFETCH(int, picture);
    QFETCH(int, row);
    QFETCH(int, firstColumn);
    QFETCH(int, lastColumn);
    QFETCH(QColor, colour);
    const QImage image = ToImage(DrawStatePicture(static_cast<TServiceStatus>(picture)));
    for (int column = firstColumn; column <= lastColumn; ++column) {
      QCOMPARE(Pixel(image, column, row), colour);
    }
  }

  void everyPictureIsSixteenSquareWithCutCornersAndOpaqueElsewhere() {
    for (int picture = 0; picture < 3; ++picture) {
      const QImage image = ToImage(DrawStatePicture(static_cast<TServiceStatus>(picture)));
      QCOMPARE(image.size(), QSize(16, 16));
      QVERIFY(image.hasAlphaChannel());
      for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
          const QColor colour = Pixel(image, column, row);
          const QByteArray where = QByteArray::number(picture) + " at " + QByteArray::number(column) + "," +
                                   QByteArray::number(row);
          if (IsCorner(column, row)) {
            QVERIFY2(colour.alpha() <= 47, where);
            QVERIFY2(colour.red() < 64 && colour.green() < 64 && colour.blue() < 64, where);
          } else if (IsCornerNeighbour(column, row)) {
            QVERIFY2(colour.alpha() == 223, where);
          } else {
            QVERIFY2(colour.alpha() == 255, where);
          }
        }
      }
      // The pixels beside a corner are a darker shade of the border they continue.
      QVERIFY(Lightness(Pixel(image, 1, 0)) < Lightness(Pixel(image, 2, 0)));
      QVERIFY(Lightness(Pixel(image, 14, 15)) < Lightness(Pixel(image, 13, 15)));
      QVERIFY(Lightness(Pixel(image, 0, 1)) < Lightness(Pixel(image, 0, 2)));
      QVERIFY(Lightness(Pixel(image, 15, 14)) < Lightness(Pixel(image, 15, 13)));
    }
  }

  void bordersAreLighterAtTheTopAndDarkenDownTheSides() {
    for (int picture = 0; picture < 3; ++picture) {
      const QImage image = ToImage(DrawStatePicture(static_cast<TServiceStatus>(picture)));
      QVERIFY(Lightness(Pixel(image, 5, 0)) > Lightness(Pixel(image, 5, 15)));
      for (const int column : {0, 15}) {
        for (int row = 3; row <= 13; ++row) {
          QVERIFY(Lightness(Pixel(image, column, row)) <= Lightness(Pixel(image, column, row - 1)));
        }
      }
    }
  }

  void highlightEndsAreALittleDarker() {
    for (int picture = 0; picture < 3; ++picture) {
      const QImage image = ToImage(DrawStatePicture(static_cast<TServiceStatus>(picture)));
      for (const int column : {1, 14}) {
        QVERIFY(Lightness(Pixel(image, column, 1)) < Lightness(Pixel(image, 7, 1)));
        QVERIFY(Lightness(Pixel(image, column, 1)) > Lightness(Pixel(image, 7, 0)));
      }
    }
  }

  void orangeAndGreenFillsDeepenSteadily() {
    for (int picture = 0; picture < 2; ++picture) {
      const QImage image = ToImage(DrawStatePicture(static_cast<TServiceStatus>(picture)));
      for (int row = 3; row <= 13; ++row) {
        QVERIFY(Lightness(Pixel(image, 7, row)) < Lightness(Pixel(image, 7, row - 1)));
      }
    }
  }

  void redFillIsDeepestAtRowsSevenAndEight() {
    const QImage image = ToImage(DrawStatePicture(ssStopped));
    QCOMPARE(Pixel(image, 7, 8), Pixel(image, 7, 7));
    for (int row = 2; row <= 13; ++row) {
      QVERIFY(Lightness(Pixel(image, 7, row)) >= Lightness(Pixel(image, 7, 7)));
    }
    for (int row = 9; row <= 13; ++row) {
      QVERIFY(Lightness(Pixel(image, 7, row)) >= Lightness(Pixel(image, 7, row - 1)));
    }
    QVERIFY(Lightness(Pixel(image, 7, 13)) > Lightness(Pixel(image, 7, 8)));
  }

  void innerRimIsLighterInTheLowerHalfExceptInRed() {
    for (int picture = 0; picture < 3; ++picture) {
      const QImage image = ToImage(DrawStatePicture(static_cast<TServiceStatus>(picture)));
      for (int row = 2; row <= 13; ++row) {
        const QColor fill = Pixel(image, 7, row);
        for (const int column : {1, 14}) {
          const QColor rim = Pixel(image, column, row);
          if (picture == ssStopped) {
            if (row >= 3 && row <= 12) QCOMPARE(rim, fill);
          } else if (row >= 8) {
            QVERIFY(Lightness(rim) > Lightness(fill));
          }
        }
      }
    }
  }

  void lightLineFadesIntoTheFillAtItsEnds() {
    for (int picture = 0; picture < 3; ++picture) {
      const QImage image = ToImage(DrawStatePicture(static_cast<TServiceStatus>(picture)));
      const int line = Lightness(Pixel(image, 7, 14));
      const int fill = Lightness(Pixel(image, 7, 13));
      for (const int column : {1, 2, 13, 14}) {
        const int end = Lightness(Pixel(image, column, 14));
        QVERIFY(end >= std::min(line, fill) && end <= std::max(line, fill));
      }
      QVERIFY(Pixel(image, 1, 14) != Pixel(image, 7, 14));
    }
  }

  void listKeepsThePicturesByStateIndex() {
    const TStatePictures pictures;
    for (int picture = 0; picture < 3; ++picture) {
      const auto index = static_cast<TServiceStatus>(picture);
      QCOMPARE(pictures.Image(index), ToImage(DrawStatePicture(index)));
      const QImage shown = pictures.Icon(index).pixmap(16, 16).toImage();
      QCOMPARE(shown.size(), QSize(16, 16));
      QCOMPARE(Pixel(shown, 7, 7), Pixel(pictures.Image(index), 7, 7));
    }
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pictures.Image(static_cast<TServiceStatus>(3)));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pictures.TrayIcon(static_cast<TServiceStatus>(7)));
  }

  // A larger tray icon repeats each pixel in a block, so the tile keeps its hard edges.
  void trayIconsEnlargeWithoutBlurring() {
    const TStatePictures pictures;
    for (int picture = 0; picture < 3; ++picture) {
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
