#pragma once
// A row of the main window's service list, and the rule that only its caption can be edited in place.

#include <QStyledItemDelegate>
#include <QTreeWidgetItem>

#include "Service.h"

namespace zelkor {

class TStatePictures;

// Caption (column 0), machine and path as sub-items, a state picture at the left and a reference to
// the record, which the row never owns.
class TServiceRow : public QTreeWidgetItem {
 public:
  explicit TServiceRow(TService& service);
  TService& Service() const { return FService; }
  void SetPictureIndex(TServiceStatus index, const TStatePictures& pictures);
  TServiceStatus PictureIndex() const { return FPictureIndex; }

 private:
  TService& FService;
  TServiceStatus FPictureIndex = ssUnknown;
};

// Opens the in-place editor on the caption only; the other columns are read-only. What is typed
// changes the shown text alone: nothing listens for it.
class TCaptionEditDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace zelkor
