// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesignFont.h"

#include <QFontDatabase>

#include "ConfigDesign.h"

namespace zelkor {

QStringList DesignFontFiles() {
  return {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"), QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")};
}

bool LoadDesignFont(const QStringList& files) {
  const QString family = QString::fromUtf8(config_design::FontFamily);
  // An installed family wins, and the bundled files are then never registered.
  if (QFontDatabase::hasFamily(family)) return true;
  // Each file's result is ignored; success is judged only by whether the family exists afterwards.
  for (const QString& file : files) QFontDatabase::addApplicationFont(file);
  return QFontDatabase::hasFamily(family);
}

}  // namespace zelkor
