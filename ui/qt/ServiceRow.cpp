// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceRow.h"

#include "StatePictures.h"

namespace zelkor {

void TServiceRow::SetPictureIndex(TServiceStatus index, const TStatePictures& pictures) {
  FPictureIndex = index;
  setIcon(0, pictures.Icon(index));
}

QWidget* TCaptionEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
  if (index.column() != 0) return nullptr;
  return QStyledItemDelegate::createEditor(parent, option, index);
}

}  // namespace zelkor
