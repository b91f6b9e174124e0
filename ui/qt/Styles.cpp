// SPDX-License-Identifier: GPL-3.0-or-later
#include "Styles.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>

#include "ErrorReport.h"
#include "ErrorReportText.h"
#include "VisualStyles.h"

namespace zelkor {
namespace {

// A light theme: cool slate greys for surfaces and text, emerald for selection and focus.
QPalette EmeraldLightSlatePalette() {
  const QColor window(0xEE, 0xF2, 0xF5);
  const QColor base(0xFF, 0xFF, 0xFF);
  const QColor text(0x1F, 0x2D, 0x3A);
  const QColor button(0xE3, 0xE9, 0xEE);
  const QColor emerald(0x1A, 0x9E, 0x6E);
  const QColor muted(0x8A, 0x97, 0xA3);

  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, QColor(0xF4, 0xF7, 0xF9));
  palette.setColor(QPalette::ToolTipBase, QColor(0xFB, 0xFD, 0xFC));
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, muted);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, button);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, QColor(0xC6, 0x28, 0x28));
  palette.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
  palette.setColor(QPalette::Midlight, QColor(0xF0, 0xF3, 0xF6));
  palette.setColor(QPalette::Mid, QColor(0xB8, 0xC4, 0xCD));
  palette.setColor(QPalette::Dark, QColor(0x8F, 0x9D, 0xA9));
  palette.setColor(QPalette::Shadow, QColor(0x4A, 0x57, 0x63));
  palette.setColor(QPalette::Highlight, emerald);
  palette.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
  palette.setColor(QPalette::Link, QColor(0x13, 0x7A, 0x55));
  palette.setColor(QPalette::LinkVisited, QColor(0x0E, 0x5C, 0x40));
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, muted);
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xA7, 0xC9, 0xBB));
  return palette;
}

const char* const EmeraldLightSlateSheet = R"(
QHeaderView::section {
  background: #dfe6eb; color: #2f3e4c; padding: 3px 6px;
  border: none; border-right: 1px solid #c9d3db; border-bottom: 2px solid #2bb37a;
}
QMenu { background: #fbfcfd; border: 1px solid #b8c4cd; padding: 3px 0px; }
QMenu::item { padding: 4px 22px 4px 26px; color: #1f2d3a; }
QMenu::item:selected { background: #d6f2e5; color: #0f5e3f; }
QMenu::icon { padding-left: 6px; }
QMenu::separator { height: 1px; background: #d3dbe1; margin: 4px 8px; }
QToolTip { border: 1px solid #2bb37a; padding: 2px; }
)";

}  // namespace

const std::vector<TVisualStyle>& BuiltInStyles() {
  static const std::vector<TVisualStyle> styles{
      {DefaultStyleName, QStringLiteral("Fusion"), EmeraldLightSlatePalette(), QString::fromUtf8(EmeraldLightSlateSheet)},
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
  QApplication::setPalette(style->Palette);
  qApp->setStyleSheet(style->StyleSheet);
  return true;
}

}  // namespace zelkor
