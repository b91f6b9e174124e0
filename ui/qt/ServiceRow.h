// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A row of the main window's service list, and the rule that only its caption can be edited in place.

#include <QStyledItemDelegate>
#include <QTreeWidgetItem>

#include "Service.h"

namespace zelkor {

class TStatePictures;

// Caption (column 0), machine and path as sub-items, and a state picture at the left.
class TServiceRow : public QTreeWidgetItem {
 public:
  TServiceRow() { setFlags(flags() | Qt::ItemIsEditable); }
  // The picture, and the state in words beside it: the caption's cell is named with the service, its
  // machine and its state for assistive technology, and every cell's tooltip says the state. Call it
  // once the texts are in.
  void SetPictureIndex(TServiceStatus index, const TStatePictures& pictures);
  TServiceStatus PictureIndex() const { return FPictureIndex; }
  // A caption edited in place is said under its new text.
  void setData(int column, int role, const QVariant& value) override;
  // Why the row's state could not be read, shown under the state word in its tooltip ("" for
  // nothing); it stays through an edit of the caption.
  void SetReason(const std::string& reason);

 private:
  void SayState();
  TServiceStatus FPictureIndex = ssUnknown;
  std::string FReason;
};

// Opens the in-place editor on the caption only; the other columns are read-only. What is typed
// changes the shown text alone: nothing listens for it.
class TCaptionEditDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace zelkor
