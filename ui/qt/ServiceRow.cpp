// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceRow.h"

#include "StatePictures.h"
#include "StateWords.h"

namespace zelkor {

void TServiceRow::SetPictureIndex(TServiceStatus index, const TStatePictures& pictures) {
  FPictureIndex = index;
  setIcon(0, pictures.Icon(index));
  SayState();
}

void TServiceRow::SayState() {
  // Goes to QTreeWidgetItem::setData directly, past this class's override, so writing these roles
  // does not call SayState again.
  QTreeWidgetItem::setData(0, Qt::AccessibleTextRole,
                           QString::fromStdString(ServiceInWords(text(0).toStdString(), text(1).toStdString(), FPictureIndex)));
  const QString tooltip = QString::fromStdString(RowTooltipText(FPictureIndex, FReason));
  // Every column gets the same tooltip, so hovering any cell of the row shows the state and the
  // reason.
  for (int column = 0; column < columnCount(); ++column) QTreeWidgetItem::setData(column, Qt::ToolTipRole, tooltip);
}

void TServiceRow::setData(int column, int role, const QVariant& value) {
  QTreeWidgetItem::setData(column, role, value);
  // Only a new caption re-says the state; a change to another column's text, such as the machine,
  // waits for the next SetPictureIndex or SetReason.
  if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) SayState();
}

void TServiceRow::SetReason(const std::string& reason) {
  FReason = reason;
  SayState();
}

QWidget* TCaptionEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
  if (index.column() != 0) return nullptr;
  return QStyledItemDelegate::createEditor(parent, option, index);
}

}  // namespace zelkor
