// SPDX-License-Identifier: GPL-3.0-or-later
#include "Styles.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>
#include <cstdint>
#include <utility>

#include "ErrorReport.h"
#include "ErrorReportText.h"
#include "ReadableColours.h"
#include "VisualStyles.h"

namespace zelkor {
namespace {

TRgb Rgb(const QColor& colour) {
  return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
          static_cast<std::uint8_t>(colour.blue())};
}

QColor Colour(TRgb rgb) { return QColor(rgb.R, rgb.G, rgb.B); }

// The desktop's palette (light, dark or high contrast), with each colour pair the windows draw brought
// to the least contrast where the desktop leaves it short. Disabled text keeps its dimmer look.
QPalette ReadablePalette(QPalette palette) {
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    const TRgb base = Rgb(palette.color(group, QPalette::Base));
    const TRgb window = Rgb(palette.color(group, QPalette::Window));
    palette.setColor(group, QPalette::Highlight, Colour(VisibleHighlight(Rgb(palette.color(group, QPalette::Highlight)), base, window)));
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::Text, QPalette::Base},
        {QPalette::WindowText, QPalette::Window},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::HighlightedText, QPalette::Highlight},
    };
    for (const auto& [text, background] : pairs)
      palette.setColor(group, text,
                       Colour(ReadableText(Rgb(palette.color(group, text)), Rgb(palette.color(group, background)))));
  }
  return palette;
}

// The design's shapes and spacing over the palette's colours, so that a dark or high-contrast desktop
// keeps its own: emerald was the design's highlight on its light theme.
const char* const EmeraldLightSlateSheet = R"(
QHeaderView::section {
  background: palette(button); color: palette(button-text); padding: 3px 6px;
  border: none; border-right: 1px solid palette(mid); border-bottom: 2px solid palette(highlight);
}
QMenu { background: palette(base); border: 1px solid palette(mid); padding: 3px 0px; }
QMenu::item { padding: 4px 22px 4px 26px; color: palette(text); }
QMenu::item:selected { background: palette(highlight); color: palette(highlighted-text); }
QMenu::icon { padding-left: 6px; }
QMenu::separator { height: 1px; background: palette(mid); margin: 4px 8px; }
QToolTip { border: 1px solid palette(highlight); padding: 2px; }
)";

}  // namespace

const std::vector<TVisualStyle>& BuiltInStyles() {
  static const std::vector<TVisualStyle> styles{
      {DefaultStyleName, QStringLiteral("Fusion"), QString::fromUtf8(EmeraldLightSlateSheet)},
  };
  return styles;
}

const TVisualStyle* FindStyle(const QString& name) {
  if (!IsBuiltInStyle(name.toStdString())) return nullptr;
  for (const TVisualStyle& style : BuiltInStyles())
    if (style.Name == name) return &style;
  return nullptr;
}

bool TrySetStyle(const QString& name, bool showFailureDialog) {
  const TVisualStyle* style = FindStyle(name);
  if (style == nullptr) {
    if (showFailureDialog) {
      QMessageBox box(QMessageBox::Critical, ApplicationTitle(), QString::fromStdString(StyleNotFoundText(name.toStdString())),
                      QMessageBox::Close);
      box.setObjectName("StyleNotFound");
      box.exec();
    }
    return false;
  }
  if (QStyle* base = QStyleFactory::create(style->BaseStyle)) QApplication::setStyle(base);
  // The desktop's palette as the style took it up, never one of the program's own.
  QApplication::setPalette(ReadablePalette(QApplication::palette()));
  qApp->setStyleSheet(style->StyleSheet);
  return true;
}

}  // namespace zelkor
